// A small provisioning host for the fuzz targets and their seeds: one
// activated device that takes the full network configuration and one new
// device, in memory. Changes stick until Reset.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ProvisioningHost.h"

namespace fuzz {

using devicesim::ActivationOutcome;
using devicesim::NetworkChange;
using devicesim::ProvisioningHost;
using devicesim::ProvisioningView;
using devicesim::SecurityAnswer;

// Holds the state behind the provisioning calls in one vector. The mutating calls look a device up
// by MAC and edit it in place, so a later query sees the change; the query methods return copies,
// which do not follow later changes.
class ProvisioningFleet : public ProvisioningHost {
public:
    ProvisioningFleet() { Reset(); }

    void Reset() {
        // Assigning fresh views, not just setting fields, also clears what the lines below leave
        // alone, such as a changed dhcpMode.
        devices_.assign(2, ProvisioningView{});
        devices_[0].mac = "02:1F:57:00:00:0A";
        devices_[0].ip = "127.0.0.10";
        devices_[0].capability = 0x8;
        devices_[0].activation = 0x3;
        devices_[0].sdkFlag = 0x3;
        devices_[1].mac = "02:1F:57:00:00:0C";
        devices_[1].ip = "127.0.0.12";
        devices_[1].activation = 0x1;
        devices_[1].sdkFlag = 0x1;
        for (auto& d : devices_) {
            d.subnetMask = "255.0.0.0";
            d.gateway = "127.0.0.1";
            d.dns1 = d.dns2 = "127.0.0.1";
            d.tcpPort = 34567;
            d.httpPort = 80;
        }
    }

    std::vector<ProvisioningView> ProvisioningDevices() const override { return devices_; }
    std::optional<ProvisioningView> FindProvisioningDevice(const std::string& mac) const override {
        const ProvisioningView* d = Find(mac);
        return d ? std::optional<ProvisioningView>(*d) : std::nullopt;
    }
    // Activation state plays no part here, and ActivateDevice does not store its password, so the
    // accepted pair stays the same throughout.
    bool CheckAdminPassword(const std::string& mac, const std::string& user,
                            const std::string& password) const override {
        return Find(mac) && user == "admin" && password == "admin123";
    }
    bool ApplyNetworkChange(const std::string& mac, const NetworkChange& change) override {
        ProvisioningView* d = Find(mac);
        if (!d) return false;
        // For these three texts, empty means keep the current value. The DNS and DHCP fields carry
        // their own presence test, so a present value is written as it is.
        if (!change.ip.empty()) d->ip = change.ip;
        if (!change.gateway.empty()) d->gateway = change.gateway;
        if (!change.subnetMask.empty()) d->subnetMask = change.subnetMask;
        if (change.dns1) d->dns1 = *change.dns1;
        if (change.dns2) d->dns2 = *change.dns2;
        if (change.dhcpMode) d->dhcpMode = *change.dhcpMode;
        return true;
    }
    ActivationOutcome ActivateDevice(const std::string& mac, const std::string& password) override {
        ProvisioningView* d = Find(mac);
        if (!d || password.empty()) return ActivationOutcome::Refused;
        // The first device starts at 0x3, so it answers AlreadyActivated at once. The second goes
        // from 0x1 to 0x3 on its first success and answers the same from then on.
        if (d->activation & 0x2) return ActivationOutcome::AlreadyActivated;
        d->activation |= 0x2;
        return ActivationOutcome::Activated;
    }
    // The answers are dropped; only an unknown MAC makes this fail.
    bool SetSecurityQuestions(const std::string& mac, const std::array<SecurityAnswer, 3>&) override {
        return Find(mac) != nullptr;
    }
    bool SetRecoveryMail(const std::string& mac, const std::string&) override {
        return Find(mac) != nullptr;
    }

private:
    // Matches the MAC exactly, including letter case, and returns a pointer into devices_ so that
    // callers can edit the entry.
    ProvisioningView* Find(const std::string& mac) {
        for (auto& d : devices_)
            if (d.mac == mac) return &d;
        return nullptr;
    }
    const ProvisioningView* Find(const std::string& mac) const {
        // The cast picks the non-const overload; without it this would call itself endlessly. That
        // overload must therefore never modify anything.
        return const_cast<ProvisioningFleet*>(this)->Find(mac);
    }

    std::vector<ProvisioningView> devices_;
};

}  // namespace fuzz
