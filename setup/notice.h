// The text shown in the dialog's read-only box. It is shown whatever the
// registry and Start-menu steps achieved, so it says what setup does rather
// than claiming it succeeded. The box is a multi-line edit control: lines end
// in "\r\n".
#pragma once

static const char kNoticeText[] =
    "Setup takes the folder it runs in (or its quorvantide sub-folder) as the "
    "place where quorvantide lives, records it for Brimtoll's programs, "
    "lets .zun documents open in quorvantide and adds a quorvantide group "
    "to the Start menu.\r\n"
    "\r\n"
    "It copies no files. Run it again after moving the folder.\r\n"
    "\r\n"
    "quorvantide - live video, played like an instrument. Brimtoll Visuals.";
