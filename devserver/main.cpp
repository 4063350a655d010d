// devserver [--host 127.0.0.1] [--port 1337] [--db PATH|:memory:] [--seed demo|empty]
//           [--control] [--jwt-secret S]
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

#include "devserver/dev_server.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

int usage() {
    std::cerr << "usage: devserver [--host 127.0.0.1] [--port 1337] [--db PATH|:memory:] [--seed demo|empty]"
                 " [--control] [--jwt-secret S]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    devserver::Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--control")
            o.control = true;
        else if (a == "--host" && (v = next()))
            o.host = v;
        else if (a == "--port" && (v = next()))
            o.port = std::atoi(v);
        else if (a == "--db" && (v = next()))
            o.dbPath = v;
        else if (a == "--seed" && (v = next()))
            o.seed = v;
        else if (a == "--jwt-secret" && (v = next()))
            o.jwtSecret = v;
        else
            return usage();
    }
    if (o.seed != "demo" && o.seed != "empty") return usage();
    if (const char* p = std::getenv("VALDORA_DEMO_PASSWORD")) o.demoPassword = p;
    try {
        devserver::DevServer server(o);
        server.start();
        std::cout << "listening on " << server.baseUrl() << std::endl;
        if (o.seed == "demo")
            std::cout << "demo user demo@valdora.test, password " << server.demoPassword() << std::endl;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "devserver: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
