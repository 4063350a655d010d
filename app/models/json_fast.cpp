// The large list answers read through simdjson (see json_fast.h).
//
// simdjson's DOM parser validates the whole text (structure, literals,
// numbers, UTF-8) at gigabytes per second, so a text it accepts is one that
// nlohmann's parser accepts too, with the same values; the few places where
// the two could read a valid text differently (a byte-order mark, a
// negative zero, integers beyond 64 bits, depth) send the text the general
// way. The records are then read from simdjson's tape: clients and invoices
// field by field here, every other record by its own fromJson from a
// materialised tree.
//
// The field readers below take only values that they read exactly as
// JsonReader does (the kind checks, models::parseIsoDate for dates, the
// client-field decipher functions) and give up on anything else: the whole
// text is then read the general way, which throws its own failure or reads
// a shape that only it knows. Relations (a company id) go through
// JsonReader itself on a small materialised object, so whatever it accepts
// holds here too.

#include "models/json_fast.h"
#include "utils/limites_cantidad.h"
#include "models/monto.h"

#include <QString>
#include <QVarLengthArray>

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <functional>
#include <unordered_map>

#include "crypto/cliente_decryption_session.h"
#include "models/cliente.h"
#include "models/consultora.h"
#include "models/factura.h"
#include "models/json_depth.h"

namespace dom = simdjson::dom;

namespace {

// Thrown inside the fast readers to hand the text to the general way.
struct FastJsonGiveUp {};

[[noreturn]] void giveUp() { throw FastJsonGiveUp{}; }

// simdjson's parser and a padded copy of the text, kept per thread for the
// next large answer: making them anew costs more than the parse (several
// times the text's size of fresh pages), and a session reads the client and
// invoice lists more than once.
struct SimdjsonBuffers {
    dom::parser parser;
    std::unique_ptr<char[]> padded;
    size_t paddedSize = 0;
    bool inUse = false;
};

thread_local SimdjsonBuffers t_simdjsonBuffers;

// The parse of one text; while a reader holds it, another text on the same
// thread gets buffers of its own.
class SimdjsonDocument {
public:
    SimdjsonDocument() : buffers_(t_simdjsonBuffers.inUse ? own_.emplace() : t_simdjsonBuffers) {
        buffers_.inUse = true;
    }
    ~SimdjsonDocument() { buffers_.inUse = false; }
    SimdjsonDocument(const SimdjsonDocument&) = delete;
    SimdjsonDocument& operator=(const SimdjsonDocument&) = delete;

    // False when the general way must read the text.
    bool parse(std::string_view text, dom::element& root) {
        if (text.empty() || text.size() > models::kMaxFastJsonBytes) return false;
        // nlohmann skips a UTF-8 byte-order mark; simdjson does not.
        if (static_cast<unsigned char>(text.front()) == 0xEF) return false;
        // simdjson reads up to SIMDJSON_PADDING bytes past the end: parse a
        // copy that has them, never the caller's bytes.
        // Both grow with a quarter to spare: the pages of one list differ by
        // a few bytes, and every buffer made anew is fresh pages to touch.
        const size_t room = std::min(text.size() + text.size() / 4, models::kMaxFastJsonBytes);
        const size_t need = text.size() + simdjson::SIMDJSON_PADDING;
        if (buffers_.paddedSize < need) {
            buffers_.paddedSize = room + simdjson::SIMDJSON_PADDING;
            buffers_.padded.reset(new char[buffers_.paddedSize]);
        }
        std::memcpy(buffers_.padded.get(), text.data(), text.size());
        std::memset(buffers_.padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        dom::parser& parser = buffers_.parser;
        if (parser.capacity() < text.size() || parser.max_depth() != size_t(models::kMaxJsonDepth)) {
            if (parser.allocate(room, models::kMaxJsonDepth) != simdjson::SUCCESS) return false;
        }
        return parser.parse(buffers_.padded.get(), text.size(), false).get(root) == simdjson::SUCCESS;
    }

private:
    std::optional<SimdjsonBuffers> own_;
    SimdjsonBuffers& buffers_;
};

// A negative zero: nlohmann keeps "-0" as the integer 0 and "-0.0" as a
// double; simdjson's tape can't tell them apart.
bool isNegativeZero(double d) { return d == 0.0 && std::signbit(d); }

// The tree nlohmann builds from the same text. Recursion is bounded by the
// parser's depth limit.
models::Json materialise(dom::element e) {
    using models::Json;
    switch (e.type()) {
        case dom::element_type::OBJECT: {
            const dom::object fields(e);
            Json out = Json::object();
            auto& map = out.get_ref<Json::object_t&>();
            map.reserve(fields.size());  // one allocation per object, not one per growth
            for (dom::key_value_pair field : fields) {
                // A repeated key keeps its first place and its last value, as in
                // nlohmann's parser.
                const auto kept = map.find(field.key);
                if (kept == map.end())
                    map.emplace_back(std::string(field.key), materialise(field.value));
                else
                    kept->second = materialise(field.value);
            }
            return out;
        }
        case dom::element_type::ARRAY: {
            const dom::array values(e);
            Json out = Json::array();
            auto& list = out.get_ref<Json::array_t&>();
            list.reserve(values.size());
            for (dom::element v : values) list.push_back(materialise(v));
            return out;
        }
        case dom::element_type::INT64: {
            const int64_t v = int64_t(e);
            // nlohmann reads every integer without a sign as unsigned.
            if (v >= 0) return Json(static_cast<std::uint64_t>(v));
            return Json(v);
        }
        case dom::element_type::UINT64:
            return Json(std::uint64_t(e));
        case dom::element_type::DOUBLE: {
            const double d = double(e);
            if (isNegativeZero(d)) giveUp();
            return Json(d);
        }
        case dom::element_type::STRING:
            return Json(std::string(std::string_view(e)));
        case dom::element_type::BOOL:
            return Json(bool(e));
        case dom::element_type::NULL_VALUE:
            return Json(nullptr);
    }
    giveUp();
}

// ---------------------------------------------------------------------------
// Texts shared between the records of one answer

// An answer of thousands of records repeats its cities, document types,
// states, first names and the consultant on every invoice: one QString per
// distinct value saves an allocation and a conversion per field, and the
// kept list holds each such text once. Only fields that do repeat are
// pooled; a pool lives for one list read.
//
// Open addressing over a flat table, the short keys copied into the
// entries: a node per distinct value, and a std::string per deciphered key,
// cost more than the look-ups they served. Past kMaxEntries distinct values
// (a field that does not repeat after all) texts are made but not kept.
//
// The pool also keeps the dates read without a zone ("cumple"): each is a
// local midnight, and the conversion through the time zone costs more than
// the rest of the record's dates; an answer repeats them.
class JsonFastTextPool {
public:
    JsonFastTextPool() : slots_(kSlots, 0) { entries_.reserve(256); }

    QString text(std::string_view s) {
        if (s.size() > kLongest) return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        const size_t hash = std::hash<std::string_view>()(s);
        for (size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
            const uint32_t slot = slots_[i];
            if (slot == 0) {
                QString made = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
                if (entries_.size() < kMaxEntries) {
                    Entry& e = entries_.emplace_back();
                    e.hash = hash;
                    e.size = static_cast<uint8_t>(s.size());
                    std::memcpy(e.bytes, s.data(), s.size());
                    e.text = made;
                    slots_[i] = static_cast<uint32_t>(entries_.size());
                }
                return made;
            }
            const Entry& e = entries_[slot - 1];
            if (e.hash == hash && e.size == s.size() && std::memcmp(e.bytes, s.data(), s.size()) == 0) return e.text;
        }
    }

    // models::parseIsoDate(text), the same value; zone-less dates kept.
    std::optional<QDateTime> date(std::string_view s) {
        if (s.size() != kDateOnly) return models::parseIsoDate(s);
        uint64_t head = 0;
        uint16_t tail = 0;
        std::memcpy(&head, s.data(), 8);
        std::memcpy(&tail, s.data() + 8, 2);
        const auto it = dates_.find(DateKey{head, tail});
        if (it != dates_.end()) return it->second;
        std::optional<QDateTime> parsed = models::parseIsoDate(s);
        if (parsed && dates_.size() < kMaxEntries) dates_.emplace(DateKey{head, tail}, *parsed);
        return parsed;
    }

private:
    static constexpr size_t kLongest = 40;
    static constexpr size_t kSlots = 4096;  // a power of two
    static constexpr size_t kMaxEntries = kSlots / 2;
    static constexpr size_t kDateOnly = 10;  // "YYYY-MM-DD"

    struct Entry {
        size_t hash = 0;
        uint8_t size = 0;
        char bytes[kLongest];
        QString text;
    };
    struct DateKey {
        uint64_t head;
        uint16_t tail;
        bool operator==(const DateKey& o) const { return head == o.head && tail == o.tail; }
    };
    struct DateKeyHash {
        size_t operator()(const DateKey& k) const { return std::hash<uint64_t>()(k.head * 31 + k.tail); }
    };

    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;  // 1-based entry indexes; 0: free
    std::unordered_map<DateKey, QDateTime, DateKeyHash> dates_;
};

// The pool of the list being read on this thread (null outside a read).
thread_local JsonFastTextPool* t_jsonFastTextPool = nullptr;

class JsonFastTextPoolScope {
public:
    JsonFastTextPoolScope() : previous_(t_jsonFastTextPool) { t_jsonFastTextPool = &pool_; }
    ~JsonFastTextPoolScope() { t_jsonFastTextPool = previous_; }
    JsonFastTextPoolScope(const JsonFastTextPoolScope&) = delete;
    JsonFastTextPoolScope& operator=(const JsonFastTextPoolScope&) = delete;

private:
    JsonFastTextPool pool_;
    JsonFastTextPool* previous_;
};

QString pooledText(JsonFastTextPool* pool, std::string_view s) {
    if (pool) return pool->text(s);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// ---------------------------------------------------------------------------
// One record's fields, found by key

// The fields of one JSON object, with JsonReader's rules for the kinds the
// readers below need. A key that appears twice reads its last value, as in
// the tree. Anything JsonReader would refuse, or that needs another rule,
// gives up.
class FastRecord {
public:
    FastRecord(dom::element value, const char* record) : record_(record), pool_(t_jsonFastTextPool) {
        dom::object object;
        if (value.get(object) != simdjson::SUCCESS) giveUp();
        std::memset(heads_, 0, sizeof heads_);
        for (dom::key_value_pair field : object) {
            if (fields_.size() >= 255) giveUp();
            const uint8_t h = hashKey(field.key);
            fields_.append(Field{field.key, field.value, heads_[h]});
            heads_[h] = static_cast<uint8_t>(fields_.size());  // 1-based; newest first
        }
    }

    const char* recordName() const { return record_; }
    // The pool of the list being read, or null.
    JsonFastTextPool* pool() const { return pool_; }

    // The value under `key`, or null when absent or JSON null.
    const dom::element* get(std::string_view key) const {
        for (uint8_t i = heads_[hashKey(key)]; i != 0; i = fields_[i - 1].next) {
            const Field& f = fields_[i - 1];
            if (f.key == key) return f.value.is_null() ? nullptr : &f.value;
        }
        return nullptr;
    }
    bool isMissing(std::string_view key) const { return get(key) == nullptr; }

    std::optional<qint64> optInt(std::string_view key) const {
        const dom::element* v = get(key);
        if (!v) return std::nullopt;
        int64_t out = 0;
        // UINT64 (above the signed range) fails in JsonReader: give up.
        if (v->type() != dom::element_type::INT64 || v->get(out) != simdjson::SUCCESS) giveUp();
        return out;
    }
    qint64 reqInt(std::string_view key) const {
        const auto v = optInt(key);
        if (!v) giveUp();
        return *v;
    }

    // `pooled`: a field whose values repeat across the records.
    std::optional<QString> optText(std::string_view key, bool pooled = false) const {
        const dom::element* v = get(key);
        if (!v) return std::nullopt;
        std::string_view s;
        if (v->get(s) != simdjson::SUCCESS) giveUp();
        if (pooled) return pooledText(pool_, s);
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    QString reqText(std::string_view key, bool pooled = false) const {
        auto v = optText(key, pooled);
        if (!v) giveUp();
        return *std::move(v);
    }
    // The stored UTF-8 of a text value; gives up on any other kind.
    std::optional<std::string_view> optUtf8(std::string_view key) const {
        const dom::element* v = get(key);
        if (!v) return std::nullopt;
        std::string_view s;
        if (v->get(s) != simdjson::SUCCESS) giveUp();
        return s;
    }

    std::optional<bool> optBool(std::string_view key) const {
        const dom::element* v = get(key);
        if (!v) return std::nullopt;
        bool b = false;
        if (v->get(b) != simdjson::SUCCESS) giveUp();
        return b;
    }
    bool reqBool(std::string_view key) const {
        const auto v = optBool(key);
        if (!v) giveUp();
        return *v;
    }

    // JsonReader::optDate: a text parsed by models::parseIsoDate.
    std::optional<QDateTime> optDate(std::string_view key) const {
        const auto text = optUtf8(key);
        if (!text) return std::nullopt;
        auto parsed = pool_ ? pool_->date(*text) : models::parseIsoDate(*text);
        if (!parsed) giveUp();
        return parsed;
    }
    QDateTime reqDate(std::string_view key) const {
        auto v = optDate(key);
        if (!v) giveUp();
        return *std::move(v);
    }

    // A nested record: a non-empty object (an empty one, a relation to a
    // deleted record, is left to the general way's rule).
    std::optional<dom::element> optNestedObject(std::string_view key) const {
        const dom::element* v = get(key);
        if (!v) return std::nullopt;
        dom::object o;
        if (v->get(o) != simdjson::SUCCESS || o.size() == 0) giveUp();
        return *v;
    }

    // The value under `key` as nlohmann's tree, inside a one-key object, so
    // that JsonReader's own rule reads it.
    models::Json materialisedField(std::string_view key) const {
        models::Json one = models::Json::object();
        const dom::element* v = get(key);
        one[std::string(key)] = v ? materialise(*v) : models::Json(nullptr);
        return one;
    }

private:
    struct Field {
        std::string_view key;
        dom::element value;
        uint8_t next;  // 1-based index of the previous field in the same bucket; 0: none
    };

    static uint8_t hashKey(std::string_view k) {
        if (k.empty()) return 0;
        const auto b = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(k[i])); };
        return static_cast<uint8_t>((k.size() * 7 + b(0) * 3 + b(k.size() / 2) * 5 + b(k.size() - 1)) & 63);
    }

    const char* record_;
    JsonFastTextPool* pool_;
    QVarLengthArray<Field, 40> fields_;
    uint8_t heads_[64];  // buckets of 1-based field indexes
};

// ---------------------------------------------------------------------------
// Cliente (the rules of Cliente::fromJson)

void readClienteFast(dom::element value, Cliente& c) {
    const FastRecord r(value, "Cliente");
    c.id = r.optInt("id");
    c.idConsultora = r.optInt("idConsultora");
    c.cumple = r.optDate("cumple");
    if (!r.isMissing("idEmpresa")) {
        c.empresaId = r.optInt("idEmpresa");
    } else if (!r.isMissing("empresa")) {
        // The relation rule is JsonReader's.
        const models::Json one = r.materialisedField("empresa");
        c.empresaId = models::JsonReader(one, r.recordName()).idOrObjectId("empresa");
    }
    c.esProspecto = r.optBool("esProspecto");
    c.estadoReferido = r.optText("estadoReferido", true);
    c.skinAnalizer = r.optBool("skinAnalizer");
    c.hizoFacial = r.optBool("hizoFacial");
    c.createdAt = r.optDate("created_at");
    {
        const char* flagKey = r.isMissing("isEncrypted") ? "is_encrypted" : "isEncrypted";
        if (!r.isMissing(flagKey)) {
            bool b = false;
            if (r.get(flagKey)->get(b) == simdjson::SUCCESS) {
                c.isEncrypted = b;
            } else {
                const models::Json one = r.materialisedField(flagKey);
                c.isEncrypted = Cliente::parseOptionalBool(&one.begin().value());
            }
        }
    }

    static constexpr const char* kDeciphered[] = {"nombres", "apellidos", "fijo",          "direccion",
                                                  "barrio",  "documento", "tipoDocumento", "ciudad",
                                                  "genero",  "tipoPiel",  "necesidad"};
    // Whose values repeat across a clientele (not the address or document).
    static constexpr bool kPooled[] = {true, true, true, false, true, false, true, true, true, true, true};
    std::optional<QString> Cliente::*const kFields[] = {
        &Cliente::nombres, &Cliente::apellidos, &Cliente::fijo,          &Cliente::direccion,
        &Cliente::barrio,  &Cliente::documento, &Cliente::tipoDocumento, &Cliente::ciudad,
        &Cliente::genero,  &Cliente::tipoPiel,  &Cliente::necesidad};
    if (!c.isFlagged()) {
        for (size_t i = 0; i < std::size(kFields); ++i) c.*kFields[i] = r.optText(kDeciphered[i], kPooled[i]);
        c.email = r.optText("email");
        c.celular = r.optText("celular");
        return;
    }
    // Cliente::withDecryptedSensitiveFields, straight from the stored UTF-8:
    // the eleven texts, then e-mail and phone (deciphered if they are
    // enciphered, then de-obfuscated), all deciphered in one batch.
    constexpr size_t kTexts = std::size(kFields);
    constexpr size_t kEmail = kTexts, kCelular = kTexts + 1, kAll = kTexts + 2;
    struct Batch {
        JsonFastTextPool* pool;
        std::string_view stored[kAll];
        bool present[kAll];
        bool deciphered[kAll];
        QString plain[kAll];
    } batch{r.pool(), {}, {}, {}, {}};
    static constexpr const char* kContactKeys[] = {"email", "celular"};
    for (size_t i = 0; i < kAll; ++i) {
        const auto stored = r.optUtf8(i < kTexts ? kDeciphered[i] : kContactKeys[i - kTexts]);
        batch.present[i] = stored.has_value();
        if (stored) batch.stored[i] = *stored;
    }
    tryDecryptClienteFieldsBytes(
        batch.stored, kAll,
        [](void* context, size_t i, std::string_view bytes) {
            auto* b = static_cast<Batch*>(context);
            b->plain[i] = i < kTexts && kPooled[i]
                              ? pooledText(b->pool, bytes)
                              : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
            b->deciphered[i] = true;
        },
        &batch);
    for (size_t i = 0; i < kTexts; ++i) {
        if (!batch.present[i]) continue;
        const std::string_view stored = batch.stored[i];
        if (batch.deciphered[i])
            c.*kFields[i] = std::move(batch.plain[i]);
        else
            c.*kFields[i] = kPooled[i] ? pooledText(r.pool(), stored)
                                       : QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
    }
    const auto contact = [&batch](size_t i, QString (*deobfuscate)(const std::optional<QString>&),
                                  QString (*deobfuscateUtf8)(std::string_view)) {
        if (!batch.present[i]) return deobfuscate(std::nullopt);
        if (batch.deciphered[i]) return deobfuscate(batch.plain[i]);
        return deobfuscateUtf8(batch.stored[i]);
    };
    c.email = contact(kEmail, deobfuscateEmailLocalKeepDomain, deobfuscateEmailLocalKeepDomainUtf8);
    c.celular = contact(kCelular, deobfuscateCelularDigits, deobfuscateCelularDigitsUtf8);
}

// ---------------------------------------------------------------------------
// Consultora, ItemFactura, Abono, Factura (the rules of their fromJson)

// Every text pooled: an invoice list carries the same consultant on every invoice.
Consultora readConsultoraFast(dom::element value) {
    const FastRecord r(value, "Consultora");
    Consultora c;
    c.id = r.reqInt("id");
    c.idUsuario = r.reqInt("idUsuario");
    c.nombres = r.reqText("nombres", true);
    c.apellidos = r.reqText("apellidos", true);
    c.email = r.optText("email", true);
    c.celular = r.optText("celular", true);
    c.direccion = r.optText("direccion", true);
    c.ciudad = r.optText("ciudad", true);
    c.barrio = r.optText("barrio", true);
    c.tipoDocumento = r.optText("tipoDocumento", true);
    c.documento = r.optText("documento", true);
    c.cumple = r.optDate("cumple");
    c.createdAt = r.optDate("created_at");
    c.tokenFMS = r.optText("tokenFMS", true);
    c.so = r.optText("so", true);
    c.pais = r.optText("pais", true);
    c.instagram = r.optText("instagram", true);
    c.tiktok = r.optText("tiktok", true);
    c.facebook = r.optText("facebook", true);
    c.twitter = r.optText("twitter", true);
    c.linkedin = r.optText("linkedin", true);
    c.linktree = r.optText("linktree", true);
    c.website = r.optText("website", true);
    c.youtube = r.optText("youtube", true);
    c.cargo = r.optText("cargo", true);
    c.correo = r.optText("correo", true);
    c.urlFoto = r.optText("urlFoto", true);
    c.telefonoConfirmado = r.optBool("telefonoConfirmado");
    if (!c.telefonoConfirmado) c.telefonoConfirmado = r.optBool("celularConfirmado");
    return c;
}

ItemFactura readItemFacturaFast(dom::element value) {
    const FastRecord r(value, "ItemFactura");
    ItemFactura i;
    i.id = r.optInt("id");
    i.pedido = r.optInt("pedido");
    i.producto = r.optText("producto", true);
    i.precio = r.optInt("precio");
    i.cantidad = r.optInt("cantidad");
    i.subtotal = r.optInt("subtotal");
    i.notas = r.optText("notas");
    i.idProducto = r.optInt("idProducto");
    i.isObsequio = r.optBool("isObsequio");
    i.descuento = r.optInt("descuento");
    // The general way refuses a damaged amount or quantity.
    for (const std::optional<qint64>* monto : {&i.precio, &i.subtotal, &i.descuento})
        if (*monto && !models::montoLegible(**monto)) giveUp();
    if (i.cantidad && !limites::cantidadValida(*i.cantidad)) giveUp();
    i.foto = r.optText("foto", true);
    i.factura = r.optInt("factura");
    if (const dom::element* links = r.get("item_costos"); links && links->is_array()) {
        // Rare and small: the cost links are read by their own reader.
        std::vector<ItemCosto> costos;
        for (dom::element link : dom::array(*links)) {
            if (!link.is_object()) giveUp();
            costos.push_back(ItemCosto::fromJson(materialise(link)));
        }
        i.costos = std::move(costos);
    }
    return i;
}

Abono readAbonoFast(dom::element value) {
    const FastRecord r(value, "Abono");
    Abono a;
    a.id = r.optInt("id");
    a.valor = r.reqInt("valor");
    if (!models::montoLegible(a.valor)) giveUp();  // the general way refuses it
    a.fecha = r.reqDate("fecha");
    a.notas = r.optText("notas");
    a.estado = r.reqText("estado", true);
    a.recordatorio = r.reqBool("recordatorio");
    a.factura = r.optInt("factura");
    return a;
}

template <class T, class Read>
std::vector<T> readObjectsFast(const FastRecord& r, std::string_view key, Read read) {
    std::vector<T> out;
    const dom::element* v = r.get(key);
    if (!v) return out;
    dom::array list;
    if (v->get(list) != simdjson::SUCCESS) giveUp();
    out.reserve(list.size());
    for (dom::element element : list) {
        if (!element.is_object()) giveUp();
        out.push_back(read(element));
    }
    return out;
}

void readFacturaFast(dom::element value, Factura& f) {
    const FastRecord r(value, "Factura");
    f.id = r.optInt("id");
    f.numero = r.reqText("numero");
    f.fecha = r.reqDate("fecha");
    f.estado = r.reqText("estado", true);
    f.total = r.reqInt("total");
    f.totalAbonos = r.reqInt("totalAbonos");
    if (!models::montoLegible(f.total) || !models::montoLegible(f.totalAbonos)) giveUp();
    f.borrador = r.optBool("borrador").value_or(false);
    f.causa = r.optText("causa");
    const auto consultora = r.optNestedObject("consultora");
    if (!consultora) giveUp();
    f.consultora = readConsultoraFast(*consultora);
    if (const auto cliente = r.optNestedObject("cliente")) readClienteFast(*cliente, f.cliente.emplace());
    f.items = readObjectsFast<ItemFactura>(r, "items", readItemFacturaFast);
    f.abonos = readObjectsFast<Abono>(r, "abonos", readAbonoFast);
}

// The whole list through `read(element, record)`; false when the general way
// must read it.
template <class T, class Read>
bool readListStraight(std::string_view text, std::optional<std::vector<T>>& out, Read read) {
    SimdjsonDocument document;
    dom::element root;
    if (!document.parse(text, root)) return false;
    dom::array list;
    if (root.get(list) != simdjson::SUCCESS) {
        out.reset();
        return true;
    }
    try {
        JsonFastTextPoolScope pool;
        std::vector<T> records;
        records.reserve(list.size());
        // Each record is read in its place: a client is some 500 bytes.
        for (dom::element element : list) read(element, records.emplace_back());
        out = std::move(records);
        return true;
    } catch (const FastJsonGiveUp&) {
    } catch (const models::JsonReadError&) {
        // From a shared rule: the general way throws it for the right field.
    }
    return false;
}

}  // namespace

namespace models::detail {

FastOutcome forEachElementFast(std::string_view text, const std::function<void(const Json&)>& each) {
    SimdjsonDocument document;
    dom::element root;
    if (!document.parse(text, root)) return FastOutcome::TakeGeneral;
    dom::array list;
    if (root.get(list) != simdjson::SUCCESS) return FastOutcome::NotAList;
    // One element at a time: a text that the general way would read
    // differently gives up before any record of it is kept (the caller drops
    // what `each` built); a failure of `each` is the general way's too, since
    // the trees are the same.
    try {
        for (dom::element element : list) each(materialise(element));
    } catch (const FastJsonGiveUp&) {
        return FastOutcome::TakeGeneral;
    }
    return FastOutcome::Read;
}

FastOutcome forEachElementFast(std::string_view text, std::initializer_list<std::string_view> keys,
                               const std::function<void(const Json&)>& each) {
    SimdjsonDocument document;
    dom::element root;
    if (!document.parse(text, root)) return FastOutcome::TakeGeneral;
    dom::array list;
    if (root.get(list) != simdjson::SUCCESS) return FastOutcome::NotAList;
    const auto wanted = [&keys](std::string_view key) {
        for (std::string_view k : keys)
            if (k == key) return true;
        return false;
    };
    try {
        for (dom::element element : list) {
            dom::object fields;
            if (element.get(fields) != simdjson::SUCCESS) {
                each(materialise(element));
                continue;
            }
            Json out = Json::object();
            auto& map = out.get_ref<Json::object_t&>();
            map.reserve(keys.size());
            for (dom::key_value_pair field : fields) {
                if (!wanted(field.key)) continue;
                const auto kept = map.find(field.key);
                if (kept == map.end())
                    map.emplace_back(std::string(field.key), materialise(field.value));
                else
                    kept->second = materialise(field.value);
            }
            each(out);
        }
    } catch (const FastJsonGiveUp&) {
        return FastOutcome::TakeGeneral;
    }
    return FastOutcome::Read;
}

std::optional<Json> parseTreeFast(std::string_view text) {
    SimdjsonDocument document;
    dom::element root;
    if (!document.parse(text, root)) return std::nullopt;
    try {
        return materialise(root);
    } catch (const FastJsonGiveUp&) {
        return std::nullopt;
    }
}

namespace {

// The raw text of each element of an array.
bool crudosDe(simdjson::ondemand::array arr, std::vector<std::string_view>& out) {
    for (auto elemento : arr) {
        simdjson::ondemand::value v;
        if (elemento.get(v)) return false;
        simdjson::ondemand::json_type tipo;
        if (v.type().get(tipo)) return false;
        std::string_view uno;
        if (tipo == simdjson::ondemand::json_type::object) {
            simdjson::ondemand::object o;
            if (v.get_object().get(o) || o.raw_json().get(uno)) return false;
        } else if (tipo == simdjson::ondemand::json_type::array) {
            simdjson::ondemand::array a;
            if (v.get_array().get(a) || a.raw_json().get(uno)) return false;
        } else {
            uno = v.raw_json_token();
            while (!uno.empty() &&
                   (uno.back() == ' ' || uno.back() == '\n' || uno.back() == '\r' || uno.back() == '\t'))
                uno.remove_suffix(1);
        }
        out.push_back(uno);
    }
    return true;
}

bool rankingEntradaCruda(simdjson::ondemand::object entrada, RankingCrudo::Entrada& out) {
    bool hayId = false, hayFacturas = false, hayClientes = false;
    for (auto campo : entrada) {
        std::string_view clave;
        if (campo.unescaped_key().get(clave)) return false;
        if (clave == "idProducto") {
            std::string_view id;
            if (hayId || campo.value().get_string().get(id)) return false;
            out.id = std::string(id);
            hayId = true;
        } else if (clave == "facturas" || clave == "clientes") {
            bool& hay = clave == "facturas" ? hayFacturas : hayClientes;
            simdjson::ondemand::array arr;
            if (hay || campo.value().get_array().get(arr) ||
                !crudosDe(arr, clave == "facturas" ? out.facturas : out.clientes))
                return false;
            hay = true;
        }
    }
    return hayId && hayFacturas && hayClientes;
}

}  // namespace

bool rankingCrudoFast(std::string& text, RankingCrudo& out) {
    out = RankingCrudo();
    if (text.size() > kMaxFastJsonBytes) return false;
    text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    if (parser.iterate(simdjson::padded_string_view(text.data(), text.size(), text.capacity())).get(doc)) return false;
    simdjson::ondemand::object raiz;
    if (doc.get_object().get(raiz)) return false;
    bool hayClientes = false, hayProductos = false;
    for (auto campo : raiz) {
        std::string_view clave;
        if (campo.unescaped_key().get(clave)) return false;
        simdjson::ondemand::array arr;
        if (clave == "clientes" && !hayClientes) {
            if (campo.value().get_array().get(arr)) return false;
            for (auto elemento : arr) {
                simdjson::ondemand::object obj;
                std::string_view uno;
                if (elemento.get_object().get(obj) || obj.raw_json().get(uno)) return false;
                out.clientes.push_back(uno);
            }
            hayClientes = true;
        } else if (clave == "productos" && !hayProductos) {
            if (campo.value().get_array().get(arr)) return false;
            for (auto elemento : arr) {
                simdjson::ondemand::object obj;
                out.productos.emplace_back();
                if (elemento.get_object().get(obj) || !rankingEntradaCruda(obj, out.productos.back())) return false;
            }
            hayProductos = true;
        } else {
            return false;
        }
    }
    return hayClientes && hayProductos;
}

std::optional<Json> parseListGeneral(std::string_view text) {
    Json list = parseJsonLimited<Json>(text);
    if (!list.is_array()) return std::nullopt;
    return list;
}

bool readClientesFast(std::string_view text, std::optional<std::vector<Cliente>>& out) {
    return readListStraight<Cliente>(text, out, readClienteFast);
}

bool readFacturasFast(std::string_view text, std::optional<std::vector<Factura>>& out) {
    return readListStraight<Factura>(text, out, readFacturaFast);
}

}  // namespace models::detail

std::vector<Cliente> Cliente::listFromJsonText(std::string_view arrayText) {
    std::optional<std::vector<Cliente>> list = models::readRecordList<Cliente>(arrayText);
    if (list) return *std::move(list);
    const models::Json top = models::parseJsonLimited<models::Json>(arrayText);
    throw models::JsonReadError(models::JsonReadError::Kind::Type, "Cliente list", "(list)", "list",
                                models::jsonKindName(top));
}
