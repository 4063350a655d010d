// devserver [--host 127.0.0.1] [--port 1337] [--db PATH|:memory:]
//           [--seed empty|demo|business[:clientes=N,productos=N,facturas=N,meses=N,hasta=YYYY-MM-DD]]
//           [--control] [--jwt-secret S]
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>

#include "devserver/dev_server.h"

namespace {
// Little may be done inside a signal handler, so it only sets this flag; the loop in main polls it
// and does the stopping.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

int usage() {
    std::cerr << "usage: devserver [--host 127.0.0.1] [--port 1337] [--db PATH|:memory:]"
                 " [--seed empty|demo|business[:clientes=N,productos=N,facturas=N,meses=N,hasta=YYYY-MM-DD]]"
                 " [--control] [--jwt-secret S]\n";
    return 2;
}

// "business" or "business:clientes=500,facturas=2000": the demo with her
// business at that size; false for anything else.
bool readSeed(const std::string& text, devserver::Options& o) {
    // Without a colon find gives npos and substr takes the whole text, so name == text marks a
    // seed with no size list.
    const std::string name = text.substr(0, text.find(':'));
    o.seed = name;
    // Only business takes a size list: "demo:clientes=5" has the name "demo" but differs from
    // text, so it is refused.
    if (name != "business") return (name == "demo" || name == "empty") && name == text;
    if (name == text) return true;
    std::stringstream parts(text.substr(name.size() + 1));
    for (std::string part; std::getline(parts, part, ',');) {
        const auto eq = part.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
        // A date is kept as text and must skip the number check, which would refuse "2026-01-31"
        // at its first dash.
        if (key == "hasta") {
            o.business.hasta = value;
            continue;
        }
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        // *end refuses trailing characters as in "5x", and the upper bound keeps n within int for
        // the casts below.
        if (value.empty() || *end || n < 0 || n > 10000000) return false;
        if (key == "clientes")
            o.business.clientes = int(n);
        else if (key == "productos")
            o.business.productos = int(n);
        else if (key == "facturas")
            o.business.facturas = int(n);
        else if (key == "meses")
            o.business.meses = int(n);
        else
            return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    devserver::Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value so that it is not read as an option. With no argument left it
        // gives nullptr, the condition fails and the chain ends in usage().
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
        else if (a == "--seed" && (v = next())) {
            if (!readSeed(v, o)) return usage();
        } else if (a == "--jwt-secret" && (v = next()))
            o.jwtSecret = v;
        else
            return usage();
    }
    if (const char* p = std::getenv("VALDORA_DEMO_PASSWORD")) o.demoPassword = p;
    // A store file at its size limit fails the write (answered 500), rather
    // than ending the server.
    std::signal(SIGXFSZ, SIG_IGN);
    // A failure to construct or start the server ends with status 1, bad arguments with status 2.
    try {
        devserver::DevServer server(o);
        server.start();
        // Printed after start(), since with port 0 the number is known only once the port is
        // bound.
        std::cout << "listening on " << server.baseUrl() << std::endl;
        if (o.seed != "empty")
            std::cout << "demo user demo@valdora.test, password " << server.demoPassword() << std::endl;
        // Until here Ctrl+C ends the process at once; from now on the loop notices it within about
        // 100 ms and stop() runs.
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
