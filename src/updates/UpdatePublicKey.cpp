/*
 * Returns the release-signing key fixed at build time by ZEB_UPDATE_PUBLIC_KEY.
 */
#include "updates/UpdatePublicKey.h"

namespace zeb {

std::string UpdatePublicKey::compiledIn() {
    return ZEB_UPDATE_PUBLIC_KEY;
}

} // namespace zeb
