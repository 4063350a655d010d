// Sign-in and accounts: the users-permissions routes with the six-digit
// e-mail codes of this deployment, and the bearer-token check.
#include <algorithm>
#include <chrono>
#include <deque>

#include "devserver/crypto.h"
#include "devserver/routes.h"

namespace devserver {

namespace {

// Wrong guesses a reset code takes before it is spent.
constexpr int kResetAttempts = 5;

std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Wall-clock seconds, since __resetExpires is stored in the user record and compared later: the
// side that writes it and the side that checks it must both use this clock. rateLimited uses the
// steady clock instead, as its times are only ever compared with each other.
long long nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Scans the users in store order and returns the first match, with both sides lowered so that
// letter case never tells two accounts apart. Records where the key is missing or not a string are
// skipped, and null means nobody matched. The result is const: callers that change a user edit a
// copy and put it back.
const json* findUserBy(const Store& store, const std::string& key, const std::string& value) {
    const std::string v = lowerAscii(value);
    for (const json* u : store.all("users"))
        if (u->contains(key) && (*u)[key].is_string() && lowerAscii((*u)[key].get<std::string>()) == v) return u;
    return nullptr;
}

// The e-mail is tried first, so if one account's username is another account's e-mail, the owner
// of the e-mail is the one found.
const json* findUserByIdentifier(const Store& store, const std::string& identifier) {
    if (const json* u = findUserBy(store, "email", identifier)) return u;
    return findUserBy(store, "username", identifier);
}

// A missing key and a value of another type both read as empty, so {"email": 5} gives "" and
// handlers need only one check for empty. The contains test must come first, because operator[] on
// a const json may not be used with an absent key.
std::string text(const json& body, const char* key) {
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
}

}  // namespace

// Finds her consultant record from the record's side, by its idUsuario, and not from the link
// stored in the user. Empty when the user's id cannot be read or no record carries it.
std::optional<long long> Routes::consultoraOfUser(const Store& store, const json& user) {
    // Only the record made for this account counts: a link the user names
    // could point at a record another consultant makes later.
    const auto uid = relationId(user["id"]);
    if (!uid) return std::nullopt;
    const auto found = store.childrenOf("consultoras", "idUsuario", *uid);
    // If several records carry her id, the first one childrenOf gives counts. Caller, renderUser
    // and the account update all ask here, so they agree on the same record.
    if (found.empty()) return std::nullopt;
    return (*found.front())["id"].get<long long>();
}

// Builds the public form of a user by naming each key to copy. Stored keys such as __password,
// __confirmCode and __resetCode stay out because they are not named, so the stored record must not
// be sent as it is, and a new public key has to be added here.
json Routes::renderUser(const Store& store, const json& user, bool consultoraAsId) {
    // blocked is stored as null at sign-up, and value() with a bool default would throw on a null,
    // so it is passed on as raw json.
    json out = {{"id", user["id"]},
                {"username", user.value("username", "")},
                {"email", user.value("email", "")},
                {"provider", user.value("provider", "local")},
                {"confirmed", user.value("confirmed", false)},
                {"blocked", user.contains("blocked") ? user["blocked"] : json(nullptr)},
                {"role",
                 {{"id", 1},
                  {"name", "Authenticated"},
                  {"description", "Default role given to authenticated user."},
                  {"type", "authenticated"}}}};
    // The link is shown once made, and only while it is her own record.
    auto cid = user.contains("consultora") ? relationId(user["consultora"]) : std::nullopt;
    // Both sides are optionals, and an empty one differs from any id: a link to 12 is dropped when
    // her own record is 15, and also when she has none.
    if (cid && cid != consultoraOfUser(store, user)) cid.reset();
    // The link takes one of three shapes: null without a valid link, the bare id when
    // consultoraAsId is set (as /users/me asks), and otherwise the rendered record.
    if (!cid)
        out["consultora"] = nullptr;
    else if (consultoraAsId)
        out["consultora"] = *cid;
    else if (const json* c = store.get("consultoras", *cid))
        out["consultora"] = render(store, *collectionDef("consultoras"), *c, false);
    else
        out["consultora"] = json::object();
    out["created_at"] = user.value("created_at", "");
    out["updated_at"] = user.value("updated_at", "");
    return out;
}

// The token is made from the stored id, so pass a record that is already in the store. At
// registration that means the one put() returned, as the json built from the request has no id.
json Routes::authAnswer(DevServer& s, const json& user) {
    return {{"jwt", s.tokenFor(user["id"].get<long long>())}, {"user", renderUser(store(s), user, false)}};
}

// Turns the bearer token into the calling account. When it returns empty the error answer has
// already been written to res, so a handler must simply return and not send anything more.
std::optional<Caller> Routes::authenticate(DevServer& s, const httplib::Request& req, httplib::Response& res,
                                           bool usersMe) {
    const std::string header = req.get_header_value("Authorization");
    if (header.empty()) {
        // Without the header, /users/me answers 400 with a message list, while the other routes
        // answer that access is forbidden.
        if (usersMe) {
            const json m = json::array({{{"messages", json::array({{{"id", "No authorization header was found"}}})}}});
            sendJson(res, 400, {{"statusCode", 400}, {"error", "Bad Request"}, {"message", m}, {"data", m}});
        } else {
            sendForbidden(res);
        }
        return std::nullopt;
    }
    const auto invalid = [&] {
        sendJson(res, 401, {{"statusCode", 401}, {"error", "Unauthorized"}, {"message", "Invalid token."}});
        return std::nullopt;
    };
    // rfind with position 0 tests only the start of the header. The match is exact, so "bearer x"
    // is refused, and substr(7) below drops the seven characters of "Bearer ".
    if (header.rfind("Bearer ", 0) != 0) return invalid();
    const auto payload = crypto::verifyJwt(header.substr(7), secret(s));
    if (!payload) return invalid();
    // The account is read from the store on each request instead of being taken from the token, so
    // a token that still verifies stops working as soon as its account is removed or blocked.
    const json* user = store(s).get("users", (*payload)["id"].get<long long>());
    if (!user) return invalid();
    // Compared as json because blocked may be null, which a bool default would throw on. Only a
    // real true refuses the caller; null, false or a missing key lets her through.
    if (user->value("blocked", json(false)) == json(true)) return invalid();
    return Caller{*user, consultoraOfUser(store(s), *user)};
}

// Keeps a sliding one-minute window of admitted calls for each request path, not for each client.
// With a limit of 5 and calls at seconds 0, 1, 2, 3 and 4, a call at 30 gets 429 and one at 60
// passes, since the first has left the window. It changes the shared hit lists, so call it with
// the data mutex held.
bool Routes::rateLimited(DevServer& s, const httplib::Request& req, httplib::Response& res) {
    // A limit of zero or less turns the limiting off, and no hits are recorded.
    if (s.authRateLimit_ <= 0) return false;
    // The steady clock never goes back, so a change of the system time can neither empty the
    // window nor stretch it.
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // The first call on a path creates its empty list. Hits are appended in time order, so the
    // expired ones are all at the front and the loop can stop at the first recent one.
    std::deque<long long>& hits = s.authRateHits_[req.path];
    while (!hits.empty() && now - hits.front() >= 60'000) hits.pop_front();
    // Only admitted calls are recorded. A client that keeps retrying while refused therefore does
    // not push its own wait further away.
    if (static_cast<int>(hits.size()) < s.authRateLimit_) {
        hits.push_back(now);
        return false;
    }
    const json m =
        json::array({{{"messages", json::array({{{"id", "Auth.form.error.ratelimit"},
                                                 {"message", "Too many attempts, please try again in a minute."}}})}}});
    sendJson(res, 429, {{"message", m}});
    // Sixty seconds is the longest wait: the oldest recorded hit is less than a minute old and
    // frees its place when it reaches that age.
    res.set_header("Retry-After", "60");
    return true;
}

// The server setting accountErrors_ picks the form of the error: Object sends the code with the
// Spanish text, any other value the form error with the English text. Callers pass both pairs and
// need not know which is in use.
void Routes::accountError(DevServer& s, httplib::Response& res, const std::string& id, const std::string& english,
                          const std::string& code, const std::string& spanish) {
    if (s.accountErrors_ == AccountErrorForm::Object) return sendMessageObjectError(res, 400, code, spanish);
    sendAuthFormError(res, id, english);
}

// The counterpart of accountError for errors whose other form carries just the id as its message.
// The Spanish text is then left out.
void Routes::accountTextError(DevServer& s, httplib::Response& res, const std::string& id, const std::string& spanish) {
    if (s.accountErrors_ == AccountErrorForm::Object) return sendMessageObjectError(res, 400, id, spanish);
    sendJson(res, 400, {{"statusCode", 400}, {"error", "Bad Request"}, {"message", id}});
}

// Registers the handlers on the server's http object. They keep a reference to s and run long
// after this returns, so s must outlive them.
void Routes::installAuth(DevServer& s) {
    auto& http = *s.http_;
    // Holds the data mutex for the whole handler, so what it finds in the store cannot be changed
    // by another of these requests before it writes its own result. fn is captured by copy because
    // the local it came from is gone when requests arrive.
    const auto route = [&s](Fn fn) {
        return Routes::wrap(s, "backend", true, [&s, fn](auto& req, auto& res) {
            std::lock_guard lock(Routes::dataMutex(s));
            fn(req, res);
        });
    };
    // The sign-in and account routes a stock server limits per minute.
    const auto limited = [&s](Fn fn) {
        // Works as route does, with the limit checked under the same lock and before the body is
        // parsed. Each admitted request counts, whether it then succeeds or fails.
        return Routes::wrap(s, "backend", true, [&s, fn](auto& req, auto& res) {
            std::lock_guard lock(Routes::dataMutex(s));
            if (Routes::rateLimited(s, req, res)) return;
            fn(req, res);
        });
    };

    // ---- sign-in and accounts ----
    http.Post("/auth/local", limited([&s](const httplib::Request& req, httplib::Response& res) {
                  const auto body = parseBody(req);
                  if (!body || !body->is_object()) return sendBadBody(res);
                  const std::string identifier = text(*body, "identifier");
                  const std::string password = text(*body, "password");
                  if (identifier.empty())
                      return sendAuthFormError(res, "Auth.form.error.email.provide",
                                               "Please provide your username or your e-mail.");
                  if (password.empty())
                      return sendAuthFormError(res, "Auth.form.error.password.provide",
                                               "Please provide your password.");
                  const json* user = findUserByIdentifier(store(s), identifier);
                  // An unknown account and a wrong password get the same answer, so the reply does
                  // not tell which of the two was wrong.
                  if (!user || !crypto::verifyPassword(password, user->value("__password", "")))
                      return sendAuthFormError(res, "Auth.form.error.invalid", "Identifier or password invalid.");
                  // The confirmed and blocked checks come after the password check, so only
                  // someone who knows the password learns the state of the account.
                  if (!user->value("confirmed", false))
                      return sendAuthFormError(res, "Auth.form.error.confirmed", "Your account email is not confirmed");
                  if (user->value("blocked", json(false)) == json(true))
                      return sendAuthFormError(res, "Auth.form.error.blocked",
                                               "Your account has been blocked by an administrator");
                  sendJson(res, 200, authAnswer(s, *user));
              }));

    http.Post("/auth/local/register", limited([&s](const httplib::Request& req, httplib::Response& res) {
                  const auto body = parseBody(req);
                  if (!body || !body->is_object()) return sendBadBody(res);
                  const std::string email = lowerAscii(text(*body, "email"));
                  const std::string password = text(*body, "password");
                  const std::string username = text(*body, "username").empty() ? email : text(*body, "username");
                  if (email.empty() || email.find('@') == std::string::npos)
                      return accountError(s, res, "Auth.form.error.email.format", "Please provide valid email address.",
                                          "Auth.form.error.email.format", "Ingresa un correo electrónico válido.");
                  if (password.size() < 6)
                      return accountError(
                          s, res, "Auth.form.error.password.format", "Your password must be at least 6 characters.",
                          "Auth.form.error.password.format", "La contraseña debe tener al menos 6 caracteres.");
                  if (const json* existing = findUserBy(store(s), "email", email)) {
                      // A stock server does not tell an unconfirmed account apart.
                      if (!existing->value("confirmed", false) && s.accountErrors_ == AccountErrorForm::Object)
                          return sendMessageObjectError(res, 400, "ACCOUNT_UNCONFIRMED",
                                                        "Usuario ya registrado, pero no ha confirmado su cuenta.");
                      return accountError(s, res, "Auth.form.error.email.taken", "Email is already taken.",
                                          "Auth.form.error.email.taken", "El correo electrónico ya está registrado.");
                  }
                  if (findUserBy(store(s), "username", username))
                      return accountError(s, res, "Auth.form.error.username.taken", "Username already taken.",
                                          "Auth.form.error.username.taken", "El nombre de usuario ya está registrado.");
                  // With confirmation on, the account is stored unconfirmed and no token is given;
                  // sign-in refuses it until /auth/email-confirmation accepts the code. With it
                  // off, the answer signs her in at once.
                  const bool confirm = options(s).emailConfirmation;
                  const auto [creado, cambiado] = creationStamps();
                  // Keys with two leading underscores are for the server alone; renderUser does
                  // not copy them into answers.
                  json user = {{"username", username},
                               {"email", email},
                               {"provider", "local"},
                               {"confirmed", !confirm},
                               {"blocked", nullptr},
                               {"consultora", nullptr},
                               {"__password", crypto::hashPassword(password)},
                               {"created_at", creado},
                               {"updated_at", cambiado}};
                  std::string code;
                  if (confirm) {
                      code = crypto::randomSixDigits();
                      user["__confirmCode"] = code;
                  }
                  // From here on use saved and not user: the json built above has no id, and both
                  // the token and the rendered user need one.
                  const json& saved = store(s).put("users", user);
                  if (!confirm) return sendJson(res, 200, authAnswer(s, saved));
                  // The code goes out through the outbox only; the answer below does not contain
                  // it.
                  addOutbox(s, {{"kind", "email"},
                                {"to", email},
                                {"subject", "Confirma tu cuenta"},
                                {"code", code},
                                {"text", "Tu código de confirmación es " + code}});
                  sendJson(res, 200, {{"user", renderUser(store(s), saved, false)}});
              }));

    http.Post("/auth/send-email-confirmation", route([&s](const httplib::Request& req, httplib::Response& res) {
                  const auto body = parseBody(req);
                  if (!body || !body->is_object()) return sendBadBody(res);
                  const std::string email = text(*body, "email");
                  const json* found = findUserBy(store(s), "email", email);
                  if (!found) {
                      // A stock server fails on an unknown address.
                      if (s.accountErrors_ == AccountErrorForm::List) return sendServerError(res);
                      return sendMessageObjectError(res, 400, "Auth.form.error.user.not-exist",
                                                    "Este correo no está registrado.");
                  }
                  if (found->value("confirmed", false))
                      return accountTextError(s, res, "already.confirmed", "Este correo ya fue confirmado.");
                  json user = touch(*found);
                  const std::string code = crypto::randomSixDigits();
                  // This replaces any earlier code, so only the last one sent will confirm the
                  // account.
                  user["__confirmCode"] = code;
                  store(s).put("users", user);
                  addOutbox(s, {{"kind", "email"},
                                {"to", user["email"]},
                                {"subject", "Confirma tu cuenta"},
                                {"code", code},
                                {"text", "Tu código de confirmación es " + code}});
                  sendJson(res, 200, {{"email", user["email"]}, {"sent", true}});
              }));

    http.Get("/auth/email-confirmation", route([&s](const httplib::Request& req, httplib::Response& res) {
                 std::string email, code;
                 // A repeated parameter takes its last value, so code=1&code=2 is read as 2. One
                 // that is absent stays empty.
                 for (const auto& [k, v] : parseQueryString(rawQuery(req))) {
                     if (k == "email") email = v;
                     if (k == "code") code = v;
                 }
                 const json* found = findUserBy(store(s), "email", email);
                 // The test for an empty code is needed: an account with no pending code reads as
                 // "" here, and a request without a code would otherwise match it.
                 if (!found || code.empty() || found->value("__confirmCode", "") != code)
                     return accountTextError(s, res, "token.invalid", "El código de confirmación no es válido.");
                 json user = touch(*found);
                 user["confirmed"] = true;
                 // Erasing the code makes it work once. Opening the same confirmation again
                 // answers token.invalid, though the account stays confirmed.
                 user.erase("__confirmCode");
                 const json& saved = store(s).put("users", user);
                 sendJson(res, 200, {{"ok", true}, {"user", renderUser(store(s), saved, false)}});
             }));

    http.Post("/auth/forgot-password", limited([&s](const httplib::Request& req, httplib::Response& res) {
                  const auto body = parseBody(req);
                  if (!body || !body->is_object()) return sendBadBody(res);
                  const json* found = findUserBy(store(s), "email", text(*body, "email"));
                  if (!found)
                      return accountError(s, res, "Auth.form.error.user.not-exist", "This email does not exist.",
                                          "Auth.form.error.user.not-exist", "Este correo no está registrado.");
                  json user = touch(*found);
                  const std::string code = crypto::randomSixDigits();
                  user["__resetCode"] = code;
                  // The code lasts one hour: issued at second 1000, it is still taken at 4600 and
                  // refused from 4601.
                  user["__resetExpires"] = nowSeconds() + 3600;
                  // A new code starts with its full number of guesses, whatever was used up on the
                  // previous one.
                  user.erase("__resetAttempts");
                  store(s).put("users", user);
                  addOutbox(s, {{"kind", "email"},
                                {"to", user["email"]},
                                {"subject", "Restablecer contraseña"},
                                {"code", code},
                                {"text", "Tu código para restablecer la contraseña es " + code}});
                  sendJson(res, 200, {{"ok", true}});
              }));

    http.Post("/auth/reset-password", limited([&s](const httplib::Request& req, httplib::Response& res) {
                  const auto body = parseBody(req);
                  if (!body || !body->is_object()) return sendBadBody(res);
                  const std::string code = text(*body, "code");
                  const std::string password = text(*body, "password");
                  // Both password checks come before the code is looked at, so a mistyped or short
                  // password does not use up a guess.
                  if (password != text(*body, "passwordConfirmation"))
                      return accountError(s, res, "Auth.form.error.password.matching", "Passwords do not match.",
                                          "Auth.form.error.password.matching", "Las contraseñas no coinciden.");
                  if (password.size() < 6)
                      return accountError(
                          s, res, "Auth.form.error.password.format", "Your password must be at least 6 characters.",
                          "Auth.form.error.password.format", "La contraseña debe tener al menos 6 caracteres.");
                  // The code is looked up for the account it was sent to, and spent
                  // after a few wrong guesses: six digits would not last long otherwise.
                  const std::string email = text(*body, "email");
                  if (email.empty())
                      return accountError(s, res, "Auth.form.error.email.provide", "Please provide your email.",
                                          "Auth.form.error.email.provide", "Ingresa tu correo electrónico.");
                  const json* found = findUserBy(store(s), "email", email);
                  const auto invalid = [&] {
                      accountError(s, res, "Auth.form.error.code.provide", "Incorrect code provided.",
                                   "Auth.form.error.code.provide", "El código no es válido o ya expiró.");
                  };
                  // No account, no pending code and an expired code all get the same answer as a
                  // wrong code. A missing expiry reads as 0, which is long past.
                  if (!found || !found->contains("__resetCode") || found->value("__resetExpires", 0LL) < nowSeconds())
                      return invalid();
                  // An empty code counts as a wrong guess too.
                  if (code.empty() || found->value("__resetCode", "") != code) {
                      json user = *found;
                      const int attempts = user.value("__resetAttempts", 0) + 1;
                      user["__resetAttempts"] = attempts;
                      // Wrong guesses one to four only raise the stored count. The fifth removes
                      // the code, its expiry and the count, so even the right code is then refused
                      // until /auth/forgot-password issues another.
                      if (attempts >= kResetAttempts) {
                          user.erase("__resetCode");
                          user.erase("__resetExpires");
                          user.erase("__resetAttempts");
                      }
                      // The count has to be stored before answering, as nothing else carries it
                      // over to the next request.
                      store(s).put("users", std::move(user));
                      return invalid();
                  }
                  json user = touch(*found);
                  user.erase("__resetAttempts");
                  user["__password"] = crypto::hashPassword(password);
                  // The code is spent together with the password change and saved in the same put,
                  // so it cannot set a second password.
                  user.erase("__resetCode");
                  user.erase("__resetExpires");
                  const json& saved = store(s).put("users", user);
                  sendJson(res, 200, authAnswer(s, saved));
              }));

    // Must be registered before the /users/ pattern below: httplib tries handlers in the order
    // they were added, and that pattern would take "me" for an id.
    http.Get("/users/me", route([&s](const httplib::Request& req, httplib::Response& res) {
                 const auto c = authenticate(s, req, res, true);
                 if (!c) return;
                 sendJson(res, 200, renderUser(store(s), c->user, true));
             }));

    http.Get(R"(/users/([^/]+))", route([&s](const httplib::Request& req, httplib::Response& res) {
                 const auto c = authenticate(s, req, res);
                 if (!c) return;
                 const auto id = idParam(req.matches[1]);
                 if (!id) return sendServerError(res);
                 const json* user = store(s).get("users", *id);
                 // Existence is checked before ownership, so an id with no account answers not
                 // found and another person's account answers forbidden.
                 if (!user) return sendNotFound(res);
                 if (*id != c->user["id"].get<long long>()) return sendForbidden(res);
                 sendJson(res, 200, renderUser(store(s), *user, false));
             }));

    http.Put(R"(/users/([^/]+))", route([&s](const httplib::Request& req, httplib::Response& res) {
                 const auto c = authenticate(s, req, res);
                 if (!c) return;
                 const auto id = idParam(req.matches[1]);
                 if (!id) return sendServerError(res);
                 const json* found = store(s).get("users", *id);
                 if (!found) return sendErrorObjectError(res, 404, "entry.notFound", "Usuario no encontrado.");
                 if (*id != c->user["id"].get<long long>())
                     return sendErrorObjectError(res, 403, "FORBIDDEN", "No puedes modificar otra cuenta.");
                 const auto body = parseBody(req);
                 if (!body || !body->is_object())
                     return sendErrorObjectError(res, 400, "INVALID_BODY", "Cuerpo inválido.");
                 // The changes collect in this copy and reach the store in the single put at the
                 // end. An error return on the way leaves the stored account untouched, even when
                 // earlier keys were valid.
                 json user = touch(*found);
                 for (const char* k : {"username", "email"}) {
                     if (!body->contains(k)) continue;
                     if (!(*body)[k].is_string() || (*body)[k].get<std::string>().empty())
                         return sendErrorObjectError(res, 400, "ValidationError", std::string(k) + " inválido.");
                     const json* other = findUserBy(store(s), k, (*body)[k].get<std::string>());
                     // The match may be her own record, since the program sends back values she
                     // already has. Comparing ids lets her keep them, or change only their letter
                     // case.
                     if (other && (*other)["id"] != user["id"])
                         return sendErrorObjectError(res, 400, std::string("Auth.form.error.") + k + ".taken",
                                                     std::string(k) + " ya está en uso.");
                     user[k] = (*body)[k];
                 }
                 if (body->contains("password")) {
                     if (!(*body)["password"].is_string() || (*body)["password"].get<std::string>().size() < 6)
                         return sendErrorObjectError(res, 400, "Auth.form.error.password.format",
                                                     "La contraseña debe tener al menos 6 caracteres.");
                     user["__password"] = crypto::hashPassword((*body)["password"].get<std::string>());
                 }
                 // The program sends every key of its user record, nulls included;
                 // a null leaves the stored value as it was.
                 for (const char* k : {"confirmed", "blocked", "provider"})
                     if (body->contains(k) && !(*body)[k].is_null()) user[k] = (*body)[k];
                 // Sign-up links the record made for this account; no other link
                 // can be set, and a null leaves it as it was.
                 if (body->contains("consultora")) {
                     // An empty cid means either null, which is accepted and changes nothing, or a
                     // value that holds no id, which is refused.
                     const auto cid = relationId((*body)["consultora"]);
                     if (!cid && !(*body)["consultora"].is_null())
                         return sendErrorObjectError(res, 400, "ValidationError", "consultora inválida.");
                     // An account without a consultant record has an empty consultoraId, which
                     // differs from any id, so every link is refused. With her own record 15,
                     // sending 15 passes and 12 answers 403.
                     if (cid && cid != c->consultoraId)
                         return sendErrorObjectError(res, 403, "FORBIDDEN", "La consultora pertenece a otra cuenta.");
                     if (cid) user["consultora"] = *cid;
                 }
                 const json& saved = store(s).put("users", user);
                 sendJson(res, 200, renderUser(store(s), saved, false));
             }));

    // Push-token update of the signed-in consultant.
    http.Put("/api/consultora", route([&s](const httplib::Request& req, httplib::Response& res) {
                 const auto c = authenticate(s, req, res);
                 if (!c) return;
                 const auto body = parseBody(req);
                 if (!body || !body->is_object()) return sendBadBody(res);
                 // The record comes from the token's account and never from the body, so a caller
                 // can only reach her own.
                 const json* cons = c->consultoraId ? store(s).get("consultoras", *c->consultoraId) : nullptr;
                 if (!cons)
                     return sendJson(res, 404,
                                     {{"statusCode", 404}, {"error", "Not Found"}, {"message", "consultora.notFound"}});
                 json rec = touch(*cons);
                 // Only the keys present are changed, and a null is stored as sent, unlike in the
                 // account update above. Other keys of the body are ignored.
                 if (body->contains("tokenFMS")) rec["tokenFMS"] = (*body)["tokenFMS"];
                 if (body->contains("so")) rec["so"] = (*body)["so"];
                 const json& saved = store(s).put("consultoras", rec);
                 sendJson(res, 200, render(store(s), *collectionDef("consultoras"), saved));
             }));
}

}  // namespace devserver
