// A member read without the mutex that guards it: clang's thread-safety analysis must refuse it, or
// the annotations of the service's shared state check nothing.
#include "threadsafety.h"

class Counter
{
public:
    int Read() const { return m_count; }

private:
    mutable quellory::Mutex m_mutex;
    int m_count GUARDED_BY(m_mutex) = 0;
};

int main() { return Counter().Read(); }
