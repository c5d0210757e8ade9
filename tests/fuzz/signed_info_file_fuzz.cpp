// The signed information file as the component checks it: whatever the text, the signature check
// hands on only bytes that the signature covers; any text signed with a trusted key passes with
// exactly its own bytes readable, and no longer passes once one byte of it changes. The files it
// lets through go on to the check of their entries.
#include "tests/fuzz/fuzz_check.h"
#include "upgrade/signing/vuSignedInfoFile.h"
#include "upgrade/updater/vuInfoFileChecks.h"
#include "upgrade/updater/vuUpdaterInfoFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace vu;

namespace {

// A key for tests only; the seed inputs carry signatures made with it.
constexpr const char* kTestKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEIMMyGUzXTJwRV5118Zn+K2UFpIuqFS+4Fgffz3XuJmJg\n"
    "-----END PRIVATE KEY-----\n";

const Ed25519PrivateKey& Key() {
    static const Ed25519PrivateKey key = Ed25519PrivateKey::FromPem(kTestKey);
    return key;
}

const std::vector<Ed25519PublicKey>& Trusted() {
    static const std::vector<Ed25519PublicKey> trusted{*Key().PublicKey()};
    return trusted;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZ_CHECK(Key().Valid());
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The text as it came: what the check passes on is the part before the signature line.
    const InfoFileVerification verification = VerifyInfoFile(text, Trusted());
    FUZZ_CHECK(StartsWith(text, verification.SignedText));
    if (verification.Result == InfoFileSignature::Missing)
        FUZZ_CHECK(verification.SignedText.size() == text.size());
    std::string readable;
    const InfoFileRefusal refusal = CheckInfoFileSignature(text, Trusted(), readable);
    FUZZ_CHECK((refusal == InfoFileRefusal::None) ==
               (verification.Result == InfoFileSignature::Valid));
    if (refusal == InfoFileRefusal::None) {
        FUZZ_CHECK(readable == verification.SignedText);
        const TvuInfoFileReader reader(readable);
        CheckInfoFileEntries("https://example.invalid/info.txt", reader.Entries());
    }
    // Without trusted keys the whole text is read as it is.
    FUZZ_CHECK(CheckInfoFileSignature(text, {}, readable) == InfoFileRefusal::None &&
               readable == text);

    // The text signed: it passes, with exactly the signed bytes readable.
    std::string body = text;
    if (body.empty() || body.back() != '\n')
        body += '\n';
    const std::string line = InfoFileSignatureLine(body, Key());
    FUZZ_CHECK(!line.empty());
    std::string signedText = body + line + "\n";
    FUZZ_CHECK(CheckInfoFileSignature(signedText, Trusted(), readable) == InfoFileRefusal::None);
    FUZZ_CHECK(readable == body);
    // One byte of the signed part changed: refused.
    const std::size_t at = (size * 7919 + (size ? data[0] : 0u)) % body.size();
    signedText[at] = static_cast<char>(signedText[at] ^ 0x20);
    FUZZ_CHECK(CheckInfoFileSignature(signedText, Trusted(), readable) != InfoFileRefusal::None);
    return 0;
}
