#ifndef PLDIALOG_H
#define PLDIALOG_H

// Where a desktop would show a modal message box or a debugger report, this
// platform writes to standard error.

// Shows `text` under `title`: writes "title: text" to standard error, with a
// line break when the text has none. Returns at once.
void PlShowMessageBox(const char *title, const char *text);

enum PlReportSeverity { kPlReportWarning, kPlReportError };

// Sends text to the debug report channel: standard error with the prefix
// "[debug] " or "[debug error] ". Never traps, with or without a debugger.
void PlDebugReport(PlReportSeverity severity, const char *text);

// True when a debugger (a tracer) is attached to this process.
bool PlDebuggerAttached();

#endif
