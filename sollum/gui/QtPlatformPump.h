// Serves the platform's window messages (sent, posted, cross-process) from the
// Qt event loop of the thread that creates it: the platform wakes the loop,
// which then pumps on its own thread.
#pragma once

#include <QObject>

namespace sollum {

class CQtPlatformPump final : public QObject {
public:
    explicit CQtPlatformPump(QObject* parent = nullptr);
    ~CQtPlatformPump() override;
    CQtPlatformPump(const CQtPlatformPump&) = delete;
    CQtPlatformPump& operator=(const CQtPlatformPump&) = delete;
};

} // namespace sollum
