#include "platform/files/ModuleLoader.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>

namespace palvick {

namespace {

std::mutex& ModuleMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& LastError() {
  static std::string error;
  return error;
}

// The folder this library was loaded from, with its final slash; empty when unknown.
std::string OwnFolder() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<const void*>(&ModuleTable), &self) == 0 ||
      self.dli_fname == nullptr) {
    return {};
  }
  const std::string path = self.dli_fname;
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

const void* ModuleTable(const char* library, const char* entry) {
  const std::lock_guard lock(ModuleMutex());
  // Tables found, and libraries that could not be loaded (null), by library and entry.
  static std::map<std::pair<std::string, std::string>, const void*> tables;
  const auto key = std::make_pair(std::string(library), std::string(entry));
  if (const auto found = tables.find(key); found != tables.end()) {
    return found->second;
  }
  const void* table = nullptr;
  const std::string path = OwnFolder() + library;
  // Never closed: the tables and the code behind them serve until the process ends.
  if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); handle == nullptr) {
    const char* reason = dlerror();
    LastError() = reason != nullptr ? reason : "cannot load " + path;
  } else if (void* symbol = dlsym(handle, entry); symbol == nullptr) {
    LastError() = path + " has no " + entry;
  } else {
    using Entry = const void* (*)();
    table = reinterpret_cast<Entry>(symbol)();
  }
  tables.emplace(key, table);
  return table;
}

std::string ModuleLoadError() {
  const std::lock_guard lock(ModuleMutex());
  return LastError();
}

}  // namespace palvick
