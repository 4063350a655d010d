// Reading flagged client records.
//
// BM_ParseAndReadFlaggedClientes is the figure that matters: one JSON array
// text of 10,000 flagged client records (the eleven deciphered text fields
// enciphered, e-mail and phone obfuscated, realistic lengths) parsed and read
// into Cliente records, deciphered, on one core. Target: at most 0.2 x a bare
// nlohmann parse of the same text (BM_JsonParseOnly), so that the machine's
// speed cancels out.
//
// The other benchmarks split that cost: the general path (JSON tree, then
// Cliente::fromJson per element), JSON parsing alone, reading without
// deciphering, deciphering alone, one field's Base64 and AES steps, and the
// key derivation that the per-session key cache saves.
//
// Run: build-models/bench/cliente_decrypt_bench (single-threaded). Each read
// frees the previous list with the timer paused (see releaseOutsideTiming).
// On Linux every local-time QDateTime ("cumple" is a local date) makes glibc
// stat /etc/localtime unless TZ is set (about 5 us per record on a virtual
// machine, as much as all the rest): the host program sets TZ to
// ":/etc/localtime" when it is unset, and bench_support.h does the same.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <openssl/evp.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <array>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "config/settings.h"
#include "models/cliente.h"
#include "models/json_fast.h"
#include "crypto/cliente_decryption_session.h"

#include "bench_support.h"

namespace {

constexpr int kRecords = 10000;
constexpr qint64 kConsultora = 4711;

struct Fixture {
    std::string arrayText;
    nlohmann::ordered_json parsed;
    std::vector<QString> encipheredValues;  // one per enciphered field, for the field-only benchmark
};

using bench::digits;
using bench::pick;

const Fixture& fixture() {
    static const Fixture f = [] {
        Settings::setInstance(Settings::defaults());
        ClienteDecryptionSession::setSessionConsultoraId(kConsultora);
        std::mt19937 rng(20240301);
        Fixture fx;
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (int i = 0; i < kRecords; ++i) {
            const QString nombres = pick(rng, {"María José", "Ana", "Luz Dary", "Carolina", "Valentina Sofía", "Rosa"});
            const QString apellidos =
                pick(rng, {"Gómez Restrepo", "Ruiz", "Hernández Ospina", "Pérez", "Castañeda Londoño"});
            const QString email =
                pick(rng, {"maria.gomez", "ana.ruiz85", "luzdary.h", "caro_perez", "vale.castaneda"}) +
                QString::number(i) + pick(rng, {"@gmail.com", "@hotmail.com", "@outlook.es"});
            const QString celular = (i % 3 == 0 ? QStringLiteral("+57 3") : QStringLiteral("3")) + digits(rng, 9);
            const QString direccion = QStringLiteral("Calle ") + digits(rng, 2) + QStringLiteral(" # ") +
                                      digits(rng, 2) + QStringLiteral("-") + digits(rng, 2) +
                                      pick(rng, {"", " apto 501", " torre B apto 1203", " casa 4"});
            const QString barrio = pick(rng, {"Laureles", "El Poblado", "Chapinero Alto", "Santa Fe", "Cedritos"});
            const QString documento = digits(rng, 10);
            const QString tipoDocumento = pick(rng, {"CC", "CE", "Pasaporte"});
            const QString ciudad = pick(rng, {"Medellín", "Bogotá", "Cali", "Barranquilla", "Bucaramanga"});
            const QString genero = pick(rng, {"Femenino", "Masculino"});
            const QString tipoPiel = pick(rng, {"Mixta", "Seca", "Grasa", "Normal", "Sensible"});
            const QString necesidad =
                pick(rng, {"Hidratación", "Manchas y tono desigual", "Líneas de expresión", "Acné", "Poros"});

            auto enc = [&](const QString& plain, bool marker) {
                const QString e = encryptClientePlaintext(plain);
                fx.encipheredValues.push_back(e);
                return (marker ? QStringLiteral("ZQENC1:") + e : e).toStdString();
            };
            const bool marker = i % 2 == 0;
            nlohmann::ordered_json c = nlohmann::ordered_json::object();
            c["id"] = 100000 + i;
            c["nombres"] = enc(nombres, marker);
            c["apellidos"] = enc(apellidos, marker);
            c["email"] = obfuscateEmailLocalKeepDomain(email).toStdString();
            c["celular"] = obfuscateCelularDigits(celular).toStdString();
            c["fijo"] = enc(QStringLiteral("0"), marker);
            c["direccion"] = enc(direccion, marker);
            c["barrio"] = enc(barrio, marker);
            c["documento"] = enc(documento, marker);
            c["tipoDocumento"] = enc(tipoDocumento, marker);
            c["ciudad"] = enc(ciudad, marker);
            c["genero"] = enc(genero, marker);
            c["idConsultora"] = kConsultora;
            c["cumple"] = "1988-07-14";
            c["empresa"] = nullptr;
            c["esProspecto"] = false;
            c["estadoReferido"] = "concretado";
            c["tipoPiel"] = enc(tipoPiel, marker);
            c["necesidad"] = enc(necesidad, marker);
            c["skinAnalizer"] = i % 4 == 0;
            c["hizoFacial"] = false;
            c["created_at"] = "2024-03-01T15:04:05.123Z";
            c["published_at"] = "2024-03-01T15:04:05.130Z";
            c["updated_at"] = "2024-03-02T09:12:44.001Z";
            c["isEncrypted"] = true;
            array.push_back(std::move(c));
        }
        fx.arrayText = array.dump();
        fx.parsed = nlohmann::ordered_json::parse(fx.arrayText);
        return fx;
    }();
    return f;
}

// Frees the previous iteration's records while the timer is paused, and lets
// glibc finish that work there too: freed small chunks wait in glibc's fast
// bins and are merged at the next large allocation (the next list), which
// would otherwise charge the previous list's freeing to the next read.
// mallopt merges them (it consolidates before it sets anything; 128 bytes is
// the default it sets again). The pages stay with the process, as they do
// for BM_JsonParseOnly's tree: malloc_trim would hand them back and make
// every read pay fresh pages, which on a virtual machine cost more than the
// reading and have nothing to do with the reader.
// The merged chunks then wait, unsorted, for the next allocation that the
// small caches can't serve, which files every one of them in its size bin
// first: one large allocation here does that filing (about a sixth of a
// read's time otherwise, charged to its first allocation).
void releaseOutsideTiming(std::vector<Cliente>& out) {
    out = {};
#ifdef __GLIBC__
    mallopt(M_MXFAST, 128);
    if (void* filing = std::malloc(size_t(1) << 20)) std::free(filing);
#endif
}

void checkFirst(benchmark::State& state, const std::vector<Cliente>& out) {
    if (out.size() != static_cast<size_t>(kRecords) || !out.front().nombres ||
        out.front().nombres->startsWith(QStringLiteral("ZQENC1:")) || out.front().nombres->size() > 20)
        state.SkipWithError("records were not deciphered");
}

// The target: JSON array text -> 10,000 deciphered Cliente records, with the
// list reader that the client service uses.
void BM_ParseAndReadFlaggedClientes(benchmark::State& state) {
    const Fixture& f = fixture();
    ClienteDecryptionSession::setSessionConsultoraId(kConsultora);
    std::optional<std::vector<Cliente>> probe;
    if (!models::detail::readRecordListFast<Cliente>(f.arrayText, probe)) {
        state.SkipWithError("the list took the general way");
        return;
    }
    probe.reset();
    for (auto _ : state) {
        std::vector<Cliente> out = Cliente::listFromJsonText(f.arrayText);
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        checkFirst(state, out);
        releaseOutsideTiming(out);
        state.ResumeTiming();
    }
    state.counters["records"] = kRecords;
    state.counters["per_record"] =
        benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["MB"] = static_cast<double>(f.arrayText.size()) / 1e6;
    state.SetLabel("target <= 0.2 x BM_JsonParseOnly");
}
BENCHMARK(BM_ParseAndReadFlaggedClientes)->Unit(benchmark::kMillisecond);

// The same through the general path: a JSON tree, then Cliente::fromJson per
// element (what every other reader of records does).
void BM_ParseTreeThenFromJson(benchmark::State& state) {
    const Fixture& f = fixture();
    ClienteDecryptionSession::setSessionConsultoraId(kConsultora);
    for (auto _ : state) {
        const auto array = nlohmann::ordered_json::parse(f.arrayText);
        std::vector<Cliente> out;
        out.reserve(array.size());
        for (const auto& element : array) out.push_back(Cliente::fromJson(element));
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        checkFirst(state, out);
        releaseOutsideTiming(out);
        state.ResumeTiming();
    }
    state.counters["per_record"] =
        benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseTreeThenFromJson)->Unit(benchmark::kMillisecond);

// The list reader without deciphering (no session): scanning the text and
// building the records as stored.
void BM_ListReaderNoSession(benchmark::State& state) {
    const Fixture& f = fixture();
    ClienteDecryptionSession::clear();
    for (auto _ : state) {
        std::vector<Cliente> out = Cliente::listFromJsonText(f.arrayText);
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        releaseOutsideTiming(out);
        state.ResumeTiming();
    }
    ClienteDecryptionSession::setSessionConsultoraId(kConsultora);
}
BENCHMARK(BM_ListReaderNoSession)->Unit(benchmark::kMillisecond);

// JSON text -> ordered_json only.
void BM_JsonParseOnly(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        auto array = nlohmann::ordered_json::parse(f.arrayText);
        benchmark::DoNotOptimize(array);
    }
}
BENCHMARK(BM_JsonParseOnly)->Unit(benchmark::kMillisecond);

// Parsed JSON -> Cliente with the values as stored (field reading and QString conversion).
void BM_ReadWithoutDeciphering(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::vector<Cliente> out;
        out.reserve(f.parsed.size());
        for (const auto& element : f.parsed) out.push_back(Cliente::fromPlainJson(element));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ReadWithoutDeciphering)->Unit(benchmark::kMillisecond);

// Parsed JSON -> deciphered Cliente (reading + deciphering, no parsing).
void BM_ReadFlaggedFromParsed(benchmark::State& state) {
    const Fixture& f = fixture();
    ClienteDecryptionSession::setSessionConsultoraId(kConsultora);
    for (auto _ : state) {
        std::vector<Cliente> out;
        out.reserve(f.parsed.size());
        for (const auto& element : f.parsed) out.push_back(Cliente::fromJson(element));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ReadFlaggedFromParsed)->Unit(benchmark::kMillisecond);

// The 110,000 field deciphers alone (Base64 + AES-256-CBC + UTF-8).
void BM_DecipherFieldsOnly(benchmark::State& state) {
    const Fixture& f = fixture();
    ClienteDecryptionSession::setSessionConsultoraId(kConsultora);
    for (auto _ : state) {
        for (const QString& v : f.encipheredValues) benchmark::DoNotOptimize(maybeDecryptClienteField(v));
    }
    state.counters["fields"] = static_cast<double>(f.encipheredValues.size());
    state.counters["per_field"] =
        benchmark::Counter(static_cast<double>(f.encipheredValues.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecipherFieldsOnly)->Unit(benchmark::kMillisecond);

// One field's steps, measured apart. Base64 decoding (Qt's decoder, for
// scale; the code has its own strict one) ...
void BM_Step_Base64DecodeQt(benchmark::State& state) {
    const QByteArray b64 = fixture().encipheredValues.front().toLatin1();
    for (auto _ : state) benchmark::DoNotOptimize(QByteArray::fromBase64(b64));
}
BENCHMARK(BM_Step_Base64DecodeQt);

// ... an EVP context made and freed per field (what the code avoids) ...
void BM_Step_EvpContextNewFree(benchmark::State& state) {
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        benchmark::DoNotOptimize(ctx);
        EVP_CIPHER_CTX_free(ctx);
    }
}
BENCHMARK(BM_Step_EvpContextNewFree);

struct TwoBlocks {
    std::array<unsigned char, 32> key;
    QByteArray combined;  // IV + two blocks
    TwoBlocks() {
        ClienteDecryptionSession::setSessionConsultoraId(kConsultora);
        key = ClienteDecryptionSession::deriveKeyBytes();
        combined = QByteArray::fromBase64(encryptClientePlaintext(QStringLiteral("Castañeda Londoño")).toLatin1());
    }
    const unsigned char* iv() const { return reinterpret_cast<const unsigned char*>(combined.constData()); }
    const unsigned char* ct() const { return iv() + 16; }
    int ctLen() const { return static_cast<int>(combined.size() - 16); }
};

// ... EVP AES-256-CBC re-initialised with each value's IV (key schedule and
// provider set-up every time: the straightforward way) ...
void BM_Step_EvpCbcInitPerValue(benchmark::State& state) {
    const TwoBlocks v;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    unsigned char out[64];
    for (auto _ : state) {
        int n1 = 0, n2 = 0;
        EVP_DecryptInit_ex2(ctx, cipher, v.key.data(), v.iv(), nullptr);
        EVP_DecryptUpdate(ctx, out, &n1, v.ct(), v.ctLen());
        EVP_DecryptFinal_ex(ctx, out + n1, &n2);
        benchmark::DoNotOptimize(out);
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
}
BENCHMARK(BM_Step_EvpCbcInitPerValue);

// ... and what the code does: EVP AES-256-ECB keyed once per derived key,
// CBC chaining and the PKCS #7 check by hand.
void BM_Step_EvpEcbKeyedOnceCbcByHand(benchmark::State& state) {
    const TwoBlocks v;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex2(ctx, cipher, v.key.data(), nullptr, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    unsigned char out[64];
    for (auto _ : state) {
        int n = 0;
        EVP_DecryptUpdate(ctx, out, &n, v.ct(), v.ctLen());
        for (int i = 0; i < 16; ++i) out[i] ^= v.iv()[i];
        for (int i = 16; i < n; ++i) out[i] ^= v.ct()[i - 16];
        benchmark::DoNotOptimize(out);
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
}
BENCHMARK(BM_Step_EvpEcbKeyedOnceCbcByHand);

// Key derivation per field, as it would be without the per-session cache:
// changing the session drops the cached key, so every call derives it again.
void BM_Step_KeyDerivationUncached(benchmark::State& state) {
    for (auto _ : state) {
        ClienteDecryptionSession::setSessionConsultoraId(kConsultora);
        benchmark::DoNotOptimize(ClienteDecryptionSession::deriveKeyBytes());
    }
}
BENCHMARK(BM_Step_KeyDerivationUncached);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks<QCoreApplication>(argc, argv); }
