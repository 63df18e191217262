#pragma once
// The sample shop held in memory by the stand-in back office.
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

using Json = nlohmann::ordered_json;

namespace httplib {
class Server;
}

struct Shop {
    std::mutex mutex;  // handlers run on several threads
    Json data;         // the sample shop as loaded (accounts, menus, tables, customers…)

    bool load(const std::string& path);
};

// Each group of requests registers its routes here.
void registerHealthRoutes(httplib::Server& server, Shop& shop);
