#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace devserver {
class DevServer;
// Demo data in the seed format: cities, the catalogue, and one consultant
// (demo@valdora.test) with clients, invoices, stock, orders and tasks over
// the past 14 months. Clients are enciphered with the server's key settings.
nlohmann::ordered_json demoSeed(const DevServer& server);
// Adds the bigger clientele, prospects with referrals, companies and a year of tasks.
void addDemoClientes(nlohmann::ordered_json& seed, const DevServer& server);
// Adds the wider catalogue, the shipping category and more stock with cost lots.
void addStockDemo(nlohmann::ordered_json& seed);

// Shared by the demo seed files: a time `days` before now at `hour`, and the
// highest id in a list of records.
std::string isoDaysAgo(double days, int hour = 15);
long long maxId(const nlohmann::ordered_json& list);
}  // namespace devserver
