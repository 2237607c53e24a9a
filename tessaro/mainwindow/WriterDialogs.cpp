/*
 * Holds one process-wide set of writer dialog handlers, replaced by SetWriterDialogHandlers and
 * read by reference through GetWriterDialogHandlers.
 */
#include "tessaro/mainwindow/WriterDialogs.h"

#include <utility>

namespace mainui {

namespace {
WriterDialogHandlers g_handlers;
}

WriterDialogHandlers SetWriterDialogHandlers(WriterDialogHandlers handlers) {
    // The swap leaves the previous set in the parameter, which is then handed back to the caller.
    std::swap(g_handlers, handlers);
    return handlers;
}

const WriterDialogHandlers& GetWriterDialogHandlers() {
    return g_handlers;
}

} // namespace mainui
