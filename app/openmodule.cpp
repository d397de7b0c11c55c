// Loads the module of the "open" command from beside this program and runs it.
#include "cli.h"

#include <QString>
#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace cli {

int openScreen(int argc, char** argv, const QStringList& arguments) {
    using Entry = int (*)(int, char**, const QStringList*);
    const std::filesystem::path module =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libroteirizacao_open.so";
    // The module stays loaded until the process ends: the screens' classes live in it.
    void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(std::string("cannot load ") + module.string() + ": " + dlerror());
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "roteirizacao_open"));
    if (!entry)
        throw std::runtime_error(module.string() + " has no entry point roteirizacao_open");
    return entry(argc, argv, &arguments);
}

} // namespace cli
