#include "host/camera/default_browser.h"
#include "host/ptp_session.h"

namespace corvane::host {

PtpSession& PtpSession::shared() {
    // Lives for the whole process and is never released.
    static PtpSession* session = new PtpSession([]() { return createDefaultBrowser(); });
    return *session;
}

}  // namespace corvane::host
