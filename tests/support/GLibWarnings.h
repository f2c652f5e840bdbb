#pragma once

// GTK and GLib report misuse (a widget given less room than it needs, a
// failed check) as warnings and criticals on stderr and carry on. The GUI
// test programs install this check before GTK starts: every warning,
// critical or error fails the running test (or the program, outside a test)
// and is still printed.
void FailOnGLibWarnings();
// True when any warning was seen since FailOnGLibWarnings.
bool GLibWarningsSeen();
