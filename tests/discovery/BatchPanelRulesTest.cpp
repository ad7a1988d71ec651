// The batch panel's rules: which Modify IP runs go ahead and with which
// addresses, what each device is sent and keeps, the closing message, and the
// stream-settings selection and addresses.

#include <gtest/gtest.h>

#include "BatchPanelRules.h"
#include "ProvisioningRules.h"

namespace {

uint32_t A(const char* text) {
    return provisioning::AddressFieldValue(QString::fromLatin1(text));
}

TEST(BatchPanelRules, SequentialAddressesCountTheFourthOctetAndRefuseRunsPastItsEnd) {
    struct Case {
        const char* name;
        const char* start;
        const char* mask;
        const char* gateway;
        int count;
        std::vector<std::string> addresses;  // empty: refused
    };
    const std::vector<Case> cases = {
        {"three in row order",
         "127.0.5.10",
         "255.255.255.0",
         "127.0.5.1",
         3,
         {"127.0.5.10", "127.0.5.11", "127.0.5.12"}},
        {"the last one at .254",
         "192.168.1.252",
         "255.255.255.0",
         "192.168.1.1",
         3,
         {"192.168.1.252", "192.168.1.253", "192.168.1.254"}},
        {"the last one at .255", "192.168.1.253", "255.255.255.0", "192.168.1.1", 3, {}},
        // A wider subnet would take the carried address, but the numbering
        // never carries: refused rather than wrapped to .0 and .1.
        {"past the fourth octet in a /16", "10.0.1.254", "255.255.0.0", "10.0.0.1", 3, {}},
        {"a gateway outside the last address's subnet",
         "192.168.1.10",
         "255.255.255.0",
         "192.168.2.1",
         3,
         {}},
        {"a mask with a hole", "192.168.1.10", "255.0.255.0", "192.168.1.1", 2, {}},
        {"no mask", "192.168.1.10", "", "192.168.1.1", 1, {}},
        // Every address of the run, not only its last, must be a host's.
        {"a /26 crossing into the next subnet",
         "192.168.1.60",
         "255.255.255.192",
         "192.168.1.1",
         6,
         {}},
        {"a /25 ending on its broadcast address",
         "192.168.1.120",
         "255.255.255.128",
         "192.168.1.1",
         8,
         {}},
        {"a start on the gateway", "192.168.1.1", "255.255.255.0", "192.168.1.1", 2, {}},
        {"a start on the network address", "192.168.1.0", "255.255.255.0", "192.168.1.1", 2, {}},
        {"a /26 inside its subnet",
         "192.168.1.70",
         "255.255.255.192",
         "192.168.1.65",
         2,
         {"192.168.1.70", "192.168.1.71"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const batchpanel::AddressPlan plan =
            batchpanel::PlanSequentialAddresses(A(c.start), A(c.mask), A(c.gateway), c.count);
        if (c.addresses.empty()) {
            ASSERT_NE(plan.errorKey, nullptr);
            EXPECT_STREQ(plan.errorKey, "info.IP_set_error");
            EXPECT_TRUE(plan.addresses.empty());
        } else {
            EXPECT_EQ(plan.errorKey, nullptr);
            EXPECT_EQ(plan.addresses, c.addresses);
        }
    }
}

TEST(BatchPanelRules, ARunOntoAnAddressAnotherListedDeviceHoldsIsRefused) {
    DeviceMap listed;
    listed["A"].ip = "127.0.5.10";
    listed["B"].ip = "127.0.5.11";
    listed["C"].ip = "127.0.5.30";
    batchpanel::AddressPlan plan;
    plan.addresses = {"127.0.5.10", "127.0.5.12"};
    EXPECT_EQ(batchpanel::CheckAddressesFree(plan, {"A", "B"}, listed),
              nullptr);  // A keeps its own
    EXPECT_STREQ(batchpanel::CheckAddressesFree(plan, {"B", "A"}, listed), "info.IP_set_error");
    plan.addresses = {"127.0.5.29", "127.0.5.30"};
    EXPECT_STREQ(batchpanel::CheckAddressesFree(plan, {"A", "B"}, listed), "info.IP_set_error");
}

TEST(BatchPanelRules, OnlyTheExtendedExchangeCarriesThePasswordAndKeepsNameServers) {
    DeviceRecord extended, plain;
    extended.mac = "02:1F:57:00:00:0B";
    extended.capability = 0x109;  // only the low byte travels
    extended.dhcpMode = 2;
    plain.mac = "02:1F:57:00:00:0C";
    plain.capability = 0x1;
    const batchpanel::NetworkFields fields{"255.255.255.0", "127.0.5.1", "127.0.5.2", "127.0.5.3",
                                           "secret"};

    DeviceRecord values;  // one record serves the batch
    batchpanel::FillNewValues(values, extended, "127.0.5.10", fields);
    EXPECT_EQ(values.ip, "127.0.5.10");
    EXPECT_EQ(values.mac, extended.mac);
    EXPECT_EQ(values.capability, 0x09);
    EXPECT_EQ(values.password, "secret");
    EXPECT_TRUE(batchpanel::UsesExtendedExchange(extended));

    batchpanel::FillNewValues(values, plain, "127.0.5.11", fields);
    EXPECT_FALSE(batchpanel::UsesExtendedExchange(plain));
    EXPECT_EQ(values.password, "");
    EXPECT_EQ(values.mac, plain.mac);

    DeviceRecord kept = plain;
    batchpanel::KeepNetworkChange(kept, values, false);
    EXPECT_EQ(kept.ip, "127.0.5.11");
    EXPECT_EQ(kept.gateway, "127.0.5.1");
    EXPECT_EQ(kept.dns1, "");
    batchpanel::KeepNetworkChange(kept, values, true);
    EXPECT_EQ(kept.dns1, "127.0.5.2");
    EXPECT_EQ(kept.dns2, "127.0.5.3");
}

TEST(BatchPanelRules, TheClosingMessageFollowsTheCounts) {
    EXPECT_STREQ(batchpanel::ModifyIpResultKey(3, 3, 0), "BatchModifyIP Success");
    EXPECT_STREQ(batchpanel::ModifyIpResultKey(3, 0, 3), "BatchModifyIP Fail");
    EXPECT_STREQ(batchpanel::ModifyIpResultKey(3, 2, 1), "BatchModifyIP Completed");
}

TEST(BatchPanelRules, StreamSettingsTakeCamerasOfOneModelOnly) {
    DeviceRecord a, b, other, recorder;
    a.isCamera = b.isCamera = other.isCamera = 1;
    a.model = b.model = "FW-IPC-B2M-28";
    other.model = "FW-IPC-D4M-36";
    recorder.model = a.model;
    EXPECT_EQ(batchpanel::CheckCodecSelection({&a, &b}), nullptr);
    EXPECT_STREQ(batchpanel::CheckCodecSelection({&a, &other}), "OnlySupportIPC");
    EXPECT_STREQ(batchpanel::CheckCodecSelection({&a, &recorder}), "OnlySupportIPC");
    EXPECT_STREQ(batchpanel::CheckCodecSelection({&recorder}), "OnlySupportIPC");
    EXPECT_STREQ(batchpanel::CheckCodecSelection({}), "msg.Sel_one_dev_first");
}

TEST(BatchPanelRules, TheDeviceAddressFallsBackToThePanelAndDoublesAts) {
    DeviceRecord d;
    d.ip = "127.0.0.14";
    d.tcpPort = 34567;
    EXPECT_EQ(batchpanel::CodecDeviceAddress(d, "pa@ss"), "trox://admin:pa@@ss@127.0.0.14:34567/");
    EXPECT_EQ(batchpanel::CodecDeviceAddress(d, ""), "trox://admin@127.0.0.14:34567/");
    d.userName = "op";
    d.password = "own";
    EXPECT_EQ(batchpanel::CodecDeviceAddress(d, "panel"), "trox://op:own@127.0.0.14:34567/");
}

}  // namespace
