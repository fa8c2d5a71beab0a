#include "ui/ingame/RulesBrowserSeam.h"

namespace {
RulesBrowserOpener& Opener() {
    static RulesBrowserOpener opener;
    return opener;
}
}  // namespace

void SetRulesBrowserOpener(RulesBrowserOpener opener) { Opener() = std::move(opener); }

bool OpenRulesBrowser(const CString& address) {
    if (!Opener()) return false;
    // A copy: the browser's run may install another opener.
    RulesBrowserOpener opener = Opener();
    opener(address);
    return true;
}
