#include "CoreService.h"

#include "CoreProtocol.h"

namespace devicesim {

Reply ServeControlCode(Core&, size_t, const wire::Frame&) {
    return Reply{wire::kUnknownCommand, {}, After::Continue};
}

}  // namespace devicesim
