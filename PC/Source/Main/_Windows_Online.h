// The launcher's online services: the bug report form and the upload of
// the best times with its login dialog.
#pragma once

#include <cstdint>

// Runs the "Bugreport form" until it is sent or closed. 1, or 0 when it
// could not be shown (no desktop).
int32_t win_BugReportDialog();
// The best-times upload: 1 when the server accepted it.
int32_t win_HighscoreUploadDialog();
