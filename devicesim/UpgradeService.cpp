#include "UpgradeService.h"

namespace devicesim {

Reply ServeUpgradeFrame(Core&, size_t, uint64_t, int, const wire::Frame&) {
    return Reply{wire::kUnknownCommand, {}, After::Continue};
}

}  // namespace devicesim
