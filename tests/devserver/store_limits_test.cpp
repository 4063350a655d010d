// What the stand-in answers as kept is on disk: a write the store file
// cannot take is a 500 and leaves nothing behind, and what one account or
// the image host may keep is bound.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "devserver/crypto.h"
#include "devserver/http_client.h"
#include "support/dev_server_fixture.h"

namespace {

using devtest::Http;
using json = nlohmann::ordered_json;

std::filesystem::path devserverProgram() {
    const auto exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    for (const auto& candidate : {exe / "devserver" / "devserver", exe / "devserver"})
        if (std::filesystem::is_regular_file(candidate)) return candidate;
    return {};
}

// The program on `db`, every file it writes capped at `maxFileBytes`, as on
// a full disk; its port, or 0.
int startCapped(const std::string& program, const std::string& db, rlim_t maxFileBytes, pid_t& pid, FILE*& out) {
    std::vector<std::string> args = {program,  "--port", "0",         "--db",         db,
                                     "--seed", "empty",  "--control", "--jwt-secret", "s3cret"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return 0;
    pid = fork();
    if (pid == 0) {
        const rlimit cap{maxFileBytes, maxFileBytes};
        setrlimit(RLIMIT_FSIZE, &cap);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    out = fdopen(fds[0], "r");
    char line[256] = {};
    if (!fgets(line, sizeof line, out)) return 0;
    const std::string text(line), prefix = "listening on http://127.0.0.1:";
    return text.rfind(prefix, 0) == 0 ? std::stoi(text.substr(prefix.size())) : 0;
}

// The program capped at 1 MB a file with her account seeded; `port` 0 when it
// did not start.
struct Capped {
    pid_t pid = 0;
    FILE* out = nullptr;
    int port = 0;
    json seeded;
};
Capped startWithAna(const std::string& program, const std::string& db) {
    Capped c;
    c.port = startCapped(program, db, 1000000, c.pid, c.out);
    if (c.port == 0) return c;
    const auto seeded = Http(c.port).post(
        "/__dev/seed", {{"users", json::array({{{"email", "ana@example.com"}, {"password", "Secreta123"}}})},
                        {"consultoras", json::array({{{"idUsuario", 1}}})}});
    if (seeded.status == 200) c.seeded = seeded.parsed();
    return c;
}

// Her clients counted by a new server on the same file, after the capped one ended.
std::string clientesAfterRestart(const std::string& db) {
    devserver::Options options;
    options.port = 0;
    options.dbPath = db;
    options.jwtSecret = "s3cret";
    devserver::DevServer again(options);
    again.start();
    const std::string count = Http(again.port(), again.tokenFor(1)).get("/clientes/count").body;
    again.stop();
    return count;
}

// Her account on a capped server over a file of its own.
class CappedStore : public ::testing::Test {
protected:
    void SetUp() override {
        const auto program = devserverProgram();
        if (program.empty()) GTEST_SKIP() << "devserver program not built";
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("valdora.db")).toStdString();
        capped = startWithAna(program.string(), db);
        ASSERT_GT(capped.port, 0);
        ASSERT_FALSE(capped.seeded.is_null());
    }
    void TearDown() override {
        if (capped.pid > 0) stop(SIGKILL);
    }
    Http herHttp() { return Http(capped.port, capped.seeded["users"][0]["jwt"].get<std::string>()); }
    void stop(int signal) {
        kill(capped.pid, signal);
        int status = 0;
        waitpid(capped.pid, &status, 0);
        fclose(capped.out);
        capped.pid = 0;
    }

    QTemporaryDir dir;
    std::string db;
    Capped capped;
};

TEST_F(CappedStore, AWriteTheStoreFileCannotTakeIsNeverAnswered200) {
    Http http = herHttp();
    int kept = 0, refused = 0, other = 0;
    for (int i = 0; i < 60; ++i) {
        const auto r =
            http.post("/clientes", {{"nombres", "Cliente " + std::to_string(i)}, {"notas", std::string(30000, 'x')}});
        (r.status == 200 ? kept : r.status == 500 ? refused : other) += 1;
    }
    EXPECT_EQ(other, 0);
    EXPECT_GT(refused, 0) << "the cap was never reached";
    // The live server shows only what is on disk.
    EXPECT_EQ(http.get("/clientes/count").body, std::to_string(kept));
    stop(SIGTERM);
    // Every write answered 200 is there after a restart on the same file.
    EXPECT_EQ(clientesAfterRestart(db), std::to_string(kept));
}

TEST_F(CappedStore, AnImportTheStoreFileCannotTakeLeavesNoRow) {
    Http http = herHttp();
    const long long consultora = capped.seeded["consultoras"][0]["id"];
    // The first rows fit in the file; the whole sheet does not.
    std::string csv = "nombres,documento,direccion\n";
    for (int i = 0; i < 2000; ++i)
        csv += "Cliente " + std::to_string(i) + "," + std::to_string(1000 + i) + "," + std::string(1000, 'x') + "\n";
    const httplib::MultipartFormDataItems form = {{"idConsultora", std::to_string(consultora), "", ""},
                                                  {"tipoRegistro", "cliente", "", ""},
                                                  {"file", csv, "clientes.csv", "application/octet-stream"}};
    const auto r = http.postMultipart("/api/import/clientes", form);
    EXPECT_EQ(r.status, 500) << r.body.substr(0, 200);
    EXPECT_EQ(http.get("/clientes/count").body, "0");
    stop(SIGKILL);
    EXPECT_EQ(clientesAfterRestart(db), "0");
}

TEST(StoreLimits, AnAccountAndTheImageHostKeepABoundedAmount) {
    devserver::Options options;
    options.accountStoreBytes = 200 * 1024;
    options.imageStoreBytes = 100 * 1024;
    testsupport::DevServerFixture dev(options);
    const auto ana = dev.addConsultant("ana@example.com");
    const auto bea = dev.addConsultant("bea@example.com");
    Http http(dev.port(), ana.jwt);

    const json big = {{"nombres", "Eva"}, {"notas", std::string(60 * 1024, 'x')}};
    std::vector<long long> ids;
    devtest::Reply last;
    for (int i = 0; i < 5 && (last = http.post("/clientes", big)).status == 200; ++i)
        ids.push_back(last.parsed()["id"]);
    ASSERT_EQ(last.status, 507) << last.body;
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_NE(last.parsed()["message"].get<std::string>().find("Storage limit reached"), std::string::npos);
    EXPECT_EQ(http.get("/clientes/count").body, "3");
    // Growing a record past the bound is refused and leaves it as it was;
    // making one smaller is taken.
    EXPECT_EQ(http.put("/clientes/" + std::to_string(ids[0]), {{"notas", std::string(120 * 1024, 'y')}}).status, 507);
    EXPECT_EQ(http.get("/clientes/" + std::to_string(ids[0])).parsed()["notas"], big["notas"]);
    EXPECT_EQ(http.put("/clientes/" + std::to_string(ids[0]), {{"notas", "corta"}}).status, 200);
    EXPECT_EQ(http.post("/clientes", big).status, 200);
    // Another consultant has her own bound.
    EXPECT_EQ(Http(dev.port(), bea.jwt).post("/clientes", big).status, 200);

    // More consultant records of hers, and her user record, count against
    // the same bound as her clients.
    const std::string sixty(60 * 1024, 'z');
    EXPECT_EQ(http.put("/clientes/" + std::to_string(ids[1]), {{"notas", "corta"}}).status, 200);
    const auto second = http.post("/consultoras", {{"idUsuario", ana.userId}, {"notas", sixty}});
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(http.post("/consultoras", {{"idUsuario", ana.userId}, {"notas", sixty}}).status, 507);
    EXPECT_EQ(http.put("/users/" + std::to_string(ana.userId), {{"username", sixty}}).status, 507);
    EXPECT_EQ(Http(dev.port(), bea.jwt).put("/users/" + std::to_string(bea.userId), {{"username", sixty}}).status, 200);

    // Uploads need no session, so the host bounds what it keeps in all.
    Http anon(dev.port());
    const auto upload = [&](const std::string& id) {
        return anon.postRaw("/v1_1/valdora-demo/image/upload",
                            "upload_preset=consultoras&public_id=" + id + "&file=data%3Apng%3Bbase64%2C" +
                                devserver::crypto::base64(std::string(60 * 1024, 'p')),
                            "application/x-www-form-urlencoded");
    };
    EXPECT_EQ(upload("una").status, 200);
    const auto over = upload("otra");
    EXPECT_EQ(over.status, 507);
    EXPECT_NE(over.parsed()["error"]["message"].get<std::string>().find("Storage limit reached"), std::string::npos);
    EXPECT_EQ(anon.get("/res/valdora-demo/image/upload/v1/profile_pictures/otra.png").status, 404);
}

// Every byte counts toward the user who wrote it: naming another consultant,
// or none at all, moves nothing off her bound, and neither does deleting her
// consultant record.
TEST(StoreLimits, EveryByteCountsForTheUserWhoWroteIt) {
    devserver::Options options;
    options.accountStoreBytes = 200 * 1024;
    testsupport::DevServerFixture dev(options);
    const auto ana = dev.addConsultant("ana@example.com");
    const json users =
        dev.seed({{"users", json::array({{{"email", "nadie@example.com"}, {"password", "Secreta123"}}})}});
    Http nadie(dev.port(), dev.server().tokenFor(users["users"][0]["id"].get<long long>()));
    const std::string sixty(60 * 1024, 'x');

    for (const char* key : {"consultora", "idConsultora"})
        for (const long long named : {ana.consultoraId, 99999LL})
            EXPECT_EQ(nadie.post("/auditorias", {{key, named}, {"mensaje", sixty}}).status, 403) << key << named;
    int kept = 0;
    devtest::Reply last;
    while (kept < 10 && (last = nadie.post("/auditorias", {{"mensaje", sixty}})).status == 200) ++kept;
    EXPECT_EQ(last.status, 507) << last.body.substr(0, 200);
    EXPECT_EQ(kept, 3);

    // Her writes took nothing of Ana's room.
    Http http(dev.port(), ana.jwt);
    const json big = {{"nombres", "Eva"}, {"notas", sixty}};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(http.post("/clientes", big).status, 200) << i;
    EXPECT_EQ(http.post("/clientes", big).status, 507);

    EXPECT_EQ(http.del("/consultoras/" + std::to_string(ana.consultoraId)).status, 200);
    const auto nueva = http.post("/consultoras", {{"idUsuario", ana.userId}, {"nombres", "Ana"}});
    ASSERT_EQ(nueva.status, 200) << nueva.body;
    EXPECT_EQ(http.post("/clientes", big).status, 507);
    EXPECT_EQ(http.get("/clientes/count").body, "0");  // the old ones are her old record's
}

// Records seeded without a writer count for the consultant they name: an
// edit of one near the bound is weighed against what it held, and making a
// new consultant record frees none of them.
TEST(StoreLimits, ASeededRecordCountsOnceForHerAndStaysCounted) {
    devserver::Options options;
    options.accountStoreBytes = 200 * 1024;
    testsupport::DevServerFixture dev(options);
    const auto ana = dev.addConsultant("ana@example.com");
    json seeded = json::array();
    for (int i = 0; i < 3; ++i)
        seeded.push_back(
            {{"nombres", "Eva"}, {"consultora", ana.consultoraId}, {"notas", std::string(65 * 1024, 'x')}});
    const json ids = dev.seed({{"clientes", seeded}});
    const std::string first = std::to_string(ids["clientes"][0]["id"].get<long long>());
    Http http(dev.port(), ana.jwt);
    const json big = {{"nombres", "Eva"}, {"notas", std::string(60 * 1024, 'z')}};
    EXPECT_EQ(http.post("/clientes", big).status, 507);

    // Smaller than it was, yet more than the room left: taken.
    const auto smaller = http.put("/clientes/" + first, {{"notas", std::string(40 * 1024, 'y')}});
    EXPECT_EQ(smaller.status, 200) << smaller.body.substr(0, 200);
    EXPECT_EQ(http.get("/clientes/" + first).parsed()["notas"].get<std::string>().size(), 40u * 1024);
    // Growing it back past the bound is not.
    EXPECT_EQ(http.put("/clientes/" + first, {{"notas", std::string(100 * 1024, 'y')}}).status, 507);

    EXPECT_EQ(http.del("/consultoras/" + std::to_string(ana.consultoraId)).status, 200);
    ASSERT_EQ(http.post("/consultoras", {{"idUsuario", ana.userId}, {"nombres", "Ana"}}).status, 200);
    EXPECT_EQ(http.post("/clientes", big).status, 507);
}

}  // namespace
