// Runs a function when the scope ends, on every path out of it: how a worker
// gives back the busy flag and restarts the poll however it ends.
#pragma once

#include <utility>

namespace quillon {

template <class F> class Finally {
public:
    explicit Finally(F f) : m_f(std::move(f)) {}
    ~Finally() { m_f(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    F m_f;
};

} // namespace quillon
