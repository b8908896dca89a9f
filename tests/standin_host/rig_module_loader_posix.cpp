#include <dlfcn.h>

#include "standin_host.h"
#include "rig_module_loader.h"

void* rigOpenModule(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

GatewayEntry rigGatewayOf(void* module) { return reinterpret_cast<GatewayEntry>(dlsym(module, "mexFunction")); }

void rigCloseModule(void* module) { dlclose(module); }

bool rigStillMapped(const char* path) {
    void* module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) {
        return false;
    }
    dlclose(module);
    return true;
}
