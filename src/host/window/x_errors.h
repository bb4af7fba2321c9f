// The one X error the window display expects and forgives.
#pragma once

namespace host::window {

/// Makes a BadWindow answer to a SendEvent harmless for this process; every
/// other X error still goes to the handler that was there before. Call it
/// before SDL's video starts: SDL keeps the handler it finds and puts it
/// back before it closes its connections. Without libX11 in the process it
/// does nothing.
///
/// SDL wakes its own event wait by sending a message to its window over a
/// second connection. When the window is destroyed right after such a wake
/// (the run ends, or the user closed it), the server may take the destroy
/// first and answer the message with BadWindow; Xlib's default handler then
/// ends the process with status 1 while SDL closes that connection, before
/// the run has told its end.
void forgive_late_wakeups();

}  // namespace host::window
