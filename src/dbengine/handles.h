#pragma once

namespace dbengine {
class DatabaseHandle;
}

namespace dbengine::detail {

// Every Database that works on HANDLE lets go of it (detaches it, or closes it when it is its
// own connection): the handle is about to be closed.
void releaseHandle(const DatabaseHandle* handle);

} // namespace dbengine::detail
