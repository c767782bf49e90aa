#pragma once

#include <QObject>

namespace channel {
class BinaryMessenger;
class MethodChannel;
}  // namespace channel

namespace corvane::host {

class PtpSession;

// The delete channel's name on the messenger.
inline constexpr const char* kPtpChannelName = "corvane/ptp";

// When registering the channel starts the session.
enum class SessionStart {
    now,       // at once
    byCaller,  // the caller starts it (an "available" call still starts it)
};

// Creates the delete channel "corvane/ptp" on the messenger, installs its
// handler ("available", "catalogStatus", "deleteFiles"; anything else is
// not implemented) over the session, and starts the session so that looking
// for a camera begins at once, unless the caller starts it itself. The
// channel is a child of owner.
channel::MethodChannel* registerPtpChannel(channel::BinaryMessenger& messenger, PtpSession& session, QObject* owner,
                                           SessionStart start = SessionStart::now);

}  // namespace corvane::host
