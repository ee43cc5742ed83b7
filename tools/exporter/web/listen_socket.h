#pragma once
// What a listening socket is told before it binds, where the systems differ.

namespace tp7xx::exporter::web {

// POSIX: SO_REUSEADDR, so that a restarted exporter binds at once while the old connections of
// its port linger; a second server on the same port is still refused. Windows: no, since there
// SO_REUSEADDR lets a second server take a port that is in use, and a restart binds without it.
bool ReuseAddressOnBind();

} // namespace tp7xx::exporter::web
