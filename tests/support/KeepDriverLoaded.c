// Preloaded into the real program in its tests: the Vulkan loader unloads the driver and the layer
// when the instance goes, and a leak inside them would then be reported from an unknown module,
// which no suppression in tests/lsan.supp can name. Closing those libraries does nothing here.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void* handle) {
  static int (*closeLibrary)(void*) = NULL;
  if (closeLibrary == NULL) {
    void* found = dlsym(RTLD_NEXT, "dlclose");
    memcpy(&closeLibrary, &found, sizeof found);
  }
  struct link_map* library = NULL;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &library) == 0 && library != NULL &&
      (strstr(library->l_name, "libvulkan_") != NULL || strstr(library->l_name, "libVkLayer_") != NULL)) {
    return 0;
  }
  return closeLibrary(handle);
}
