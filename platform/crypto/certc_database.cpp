// The kit's memory database: certificates and their private keys kept for
// the users of a session that bind it.
#include "platform/crypto/certc_database.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <new>

#include "platform/crypto/certc_objects.h"
#include "platform/crypto/certc_services.h"
#include "platform/crypto/cryptoc_objects.h"

namespace cryptoc {

namespace {

// Keeps certificates, and private keys beside them, in one vector per database service.
// C_BindService finds the database by name and returns a binding; C_InsertCert adds entries
// through it, and C_InsertPrivateKey completes an entry already there, so the certificate goes in
// first. Bindings of one database see each other's entries. Each entry holds its own OpenSSL
// references, given back when its binding or the session ends. Unbind before closing the session,
// because C_UnbindService reaches into the database that finalize_memory_db deletes.
void release(MemoryDatabase::Entry &e) {
    X509_free(e.cert);
    EVP_PKEY_free(e.key);  // clears the private key's numbers
}

int finalize_memory_db(CERTC_CTX, SERVICE_HANDLE handle) {
    auto *db = static_cast<MemoryDatabase *>(handle);
    if (!db) return 0;
    for (auto &e : db->entries) release(e);
    delete db;
    return 0;
}

MemoryDatabase::Entry *entry_of(MemoryDatabase &db, const X509 *cert) {
    // X509_cmp compares contents, not pointers, so the same certificate parsed into two objects is
    // still found.
    for (auto &e : db.entries)
        if (X509_cmp(e.cert, cert) == 0) return &e;
    return nullptr;
}

}  // namespace

int S_InitializeMemoryDB(CERTC_CTX, POINTER, SERVICE_FUNCS *funcs, SERVICE_HANDLE *handle) {
    if (!funcs || !handle) return E_INVALID_PARAMETER;
    auto *db = new (std::nothrow) MemoryDatabase;
    if (!db) return E_ALLOC;
    *funcs = SERVICE_FUNCS{finalize_memory_db, nullptr, nullptr, nullptr};
    *handle = db;
    return 0;
}

int C_BindService(CERTC_CTX ctx, int type, const char *name, SERVICE *service) {
    if (!ctx || !name || !service) return E_INVALID_PARAMETER;
    *service = nullptr;
    // The address of finalize_memory_db serves as a type mark: S_InitializeMemoryDB puts it in the
    // table together with a MemoryDatabase, so a match makes the cast below valid.
    SERVICE_FUNCS funcs{};
    SERVICE_HANDLE handle = nullptr;
    // A database of another making cannot be read here.
    if (type != SPT_DATABASE || !find_service(ctx, type, name, &funcs, &handle) ||
        funcs.Finalize != finalize_memory_db || !handle)
        return E_NOT_FOUND;
    *service = new (std::nothrow) BoundService{static_cast<MemoryDatabase *>(handle)};
    return *service ? 0 : E_ALLOC;
}

void C_UnbindService(SERVICE *service) {
    if (!service || !*service) return;
    auto &entries = (*service)->db->entries;
    // Moves this binding's entries to the back and keeps them intact, so they can be released
    // before they are erased; remove_if would leave unspecified values there. Entries of bindings
    // 1, 2, 1 become 2, 1, 1 when 1 is unbound, and mine points at the second.
    auto mine = std::stable_partition(entries.begin(), entries.end(),
                                      [&](const auto &e) { return e.by != *service; });
    std::for_each(mine, entries.end(), release);
    entries.erase(mine, entries.end());
    delete *service;
    *service = nullptr;
}

int C_InsertCert(SERVICE db, CERT_OBJ cert) {
    if (!db || !cert || !cert->x509) return E_INVALID_PARAMETER;
    // A certificate already present counts as success, but its entry stays with the binding that
    // brought it and goes when that one is unbound.
    if (entry_of(*db->db, cert->x509)) return 0;
    // The entry's own reference is taken first, and given back below if the vector cannot grow.
    if (!X509_up_ref(cert->x509)) return E_ALLOC;
    try {
        db->db->entries.push_back({db, cert->x509, nullptr});
    } catch (...) {
        X509_free(cert->x509);
        return E_ALLOC;
    }
    return 0;
}

int C_InsertPrivateKey(SERVICE db, CERT_OBJ cert, B_KEY_OBJ key) {
    if (!db || !cert || !cert->x509 || !key) return E_INVALID_PARAMETER;
    MemoryDatabase::Entry *e = entry_of(*db->db, cert->x509);
    if (!e) return E_NOT_FOUND;
    if (!key->pkey || !key->isPrivate || X509_check_private_key(e->cert, key->pkey) != 1)
        return E_KEY_MISMATCH;
    // The new reference is taken before the old key is let go, so inserting the same key twice is
    // harmless.
    if (!EVP_PKEY_up_ref(key->pkey)) return E_ALLOC;
    EVP_PKEY_free(e->key);
    e->key = key->pkey;
    return 0;
}

int C_InsertCRLs(SERVICE db, LIST_OBJ crls) {
    if (!db || !crls) return E_INVALID_PARAMETER;
    // Revocation lists are not stored, so only an empty list can be accepted.
    return crls->items.empty() ? 0 : E_NOT_SUPPORTED;
}

}  // namespace cryptoc
