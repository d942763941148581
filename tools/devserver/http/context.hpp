#pragma once
// What every handler works with: the database, the scenario, the storage and
// the address the server is reached at.
#include <string>

namespace quorvel::devserver {

class Store;
class ScenarioHolder;
class Faults;
class RequestJournal;
class Presigner;
class ObjectStorage;

struct Context {
  Store& store;
  ScenarioHolder& scenario;
  Faults& faults;
  RequestJournal& journal;
  Presigner& presigner;
  ObjectStorage& objects;
  std::string base_url;  // "http://127.0.0.1:PORT", no trailing "/"
};

}  // namespace quorvel::devserver
