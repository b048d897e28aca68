// The HTTP module, tarnwick-http.so: the curl client, made for the engine that loads it.
#include "engine/curl/CurlHttp.h"
#include "engine/modules/ModuleEntries.h"

extern "C" TW_MODULE_EXPORT int tw_module_abi() { return tw::kModuleAbi; }

extern "C" TW_MODULE_EXPORT tw::PolledHttpBackend* tw_make_http_client(const tw::CurlHttpOptions& options) {
  return new tw::CurlHttp(options);
}
