// The plug-in's binary interface: exactly three functions, exported by name. On 32-bit x86 the
// host calls them with the register convention (first three arguments in EAX, EDX, ECX, callee
// pops nothing), which is what regparm(3) gives; elsewhere the platform's C convention.
#include "dbengine/session.h"
#include "plugin/library.h"

#if defined(__i386__)
#define HOST_CALL __attribute__((regparm(3)))
#else
#define HOST_CALL
#endif
#define EXPORTED __attribute__((visibility("default")))

namespace {
// The library's start-up code: the load steps run when the host loads the library, as long as
// the host already has its application object; otherwise on the first call.
__attribute__((constructor)) void libraryLoad() {
    if (plugin::hasApplication())
        plugin::Library::instance();
}
} // namespace

extern "C" {

EXPORTED HOST_CALL void DBSync(void* /*ignored*/, dbengine::hDBIDb DatabaseHandle, void* /*ignored*/) {
    plugin::Library::instance().DBSync(DatabaseHandle);
}

EXPORTED HOST_CALL void Ex_F_IntegracaoPedidosRoteirizacao(void* /*ignored*/, unsigned Modal) {
    // Only the low byte carries the Boolean.
    plugin::Library::instance().Ex_F_IntegracaoPedidosRoteirizacao((Modal & 0xFFu) != 0);
}

EXPORTED HOST_CALL int LibExit() {
    if (plugin::Library::isLoaded())
        plugin::Library::instance().LibExit();
    return 0;
}

} // extern "C"
