// The release signature check against the reference signer: what `minisign -V` accepts, ours
// accepts, and then the signed version must be the release's.

#include <gtest/gtest.h>

#include "app/framework/minisign.h"
#include "app/framework/updater.h"
#include "app/testing/update_fixture.h"

namespace tv::app {
namespace {

using tv::app::testing::SigningKey;
using tv::testing::TempDir;

// The two key pairs are made once for the suite and shared by its tests, while each test gets its
// own temporary folder. The second key signs what the first one must refuse.
class SignatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new SigningKey();
    other_key_ = new SigningKey();
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_key_;
  }
  static SigningKey* key_;
  static SigningKey* other_key_;
  TempDir dir_;
};
SigningKey* SignatureTest::key_ = nullptr;
SigningKey* SignatureTest::other_key_ = nullptr;

// Line `index` of a signature file's text, changed by `change`.
std::string with_line(const std::string& signature, std::size_t index,
                      const std::function<void(std::string&)>& change) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < signature.size()) {
    const auto end = signature.find('\n', at);
    lines.push_back(signature.substr(at, end - at));
    // A final newline adds no empty line: "a\nb\n" gives two lines. A last line without a newline
    // is kept as well, and gains one when the text is joined again.
    at = end == std::string::npos ? signature.size() : end + 1;
  }
  // at() throws for a line the signature does not have, so a wrong index cannot go unnoticed.
  change(lines.at(index));
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// A different Base64 digit at `position` (decoded bytes change, the length stays).
void flip_digit(std::string& line, std::size_t position) {
  // "A" becomes "B" and anything else becomes "A", so the digit differs from the old one in either
  // case.
  line[position] = line[position] == 'A' ? 'B' : 'A';
}

// The signature line with its algorithm bytes replaced.
std::string with_algorithm(const std::string& signature, char second) {
  return with_line(signature, 1, [&](std::string& line) {
    // A minisign signature line decodes to 74 bytes: two for the algorithm, eight for the key id
    // and 64 for the signature.
    std::vector<unsigned char> bytes(74);
    std::size_t length = 0;
    sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr, &length, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    // The first byte stays "E": "Ed" marks a legacy signature and "ED" a prehashed one. The
    // signature bytes are untouched, so only the label is false.
    bytes[1] = static_cast<unsigned char>(second);
    line = tv::app::testing::base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), length));
  });
}

// The expected verdict of each row is not written down but asked of the reference signer, with the
// same file and signature text. A new row therefore needs only a name and a signature, and the
// count at the end.
TEST_F(SignatureTest, AcceptsWhatTheReferenceAcceptsOnGoodLegacyAndTamperedSignatures) {
  const std::string file = dir_.file("package.tar.gz");
  tv::testing::write_file(file, "the package bytes\n");
  const std::string comment = "timestamp:1700000000\tversion:1.0.2";
  const std::string hashed = key_->sign(file, comment);
  const std::string legacy = key_->sign(file, comment, true);
  const std::string foreign = other_key_->sign(file, comment);
  const std::string other_bytes = dir_.file("other.tar.gz");
  tv::testing::write_file(other_bytes, "other bytes\n");
  const std::string of_other_bytes = key_->sign(other_bytes, comment);

  struct Case {
    std::string name;
    std::string signature;
  };
  // The positions pick the field to damage. Digit 5 of the signature line covers bits 30 to 35,
  // which lie in the key id (bytes 2 to 9); digit 40 starts at bit 240, byte 30, inside the
  // signature. In the trusted comment the last character turns 1.0.2 into 1.0.3.
  const std::vector<Case> cases{
      {"prehashed", hashed},
      {"legacy", legacy},
      {"another key", foreign},
      {"other bytes", of_other_bytes},
      {"untrusted comment changed", with_line(hashed, 0, [](std::string& l) { l += " and more"; })},
      {"trusted comment changed", with_line(hashed, 2, [](std::string& l) { l.back() = '3'; })},
      {"trusted comment of the legacy one changed", with_line(legacy, 2, [](std::string& l) { l.back() = '3'; })},
      {"signature bytes changed", with_line(hashed, 1, [](std::string& l) { flip_digit(l, 40); })},
      {"key id changed", with_line(hashed, 1, [](std::string& l) { flip_digit(l, 5); })},
      {"global signature changed", with_line(hashed, 3, [](std::string& l) { flip_digit(l, 10); })},
      {"prehashed one labelled legacy", with_algorithm(hashed, 'd')},
      {"legacy one labelled prehashed", with_algorithm(legacy, 'D')},
  };
  const auto key = tvfw::minisign::parse_public_key_file(*tv::testing::read_file(key_->public_file()));
  ASSERT_TRUE(key) << key.error();
  const auto bytes = *tv::testing::read_file(file);
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  int accepted = 0;
  for (const auto& c : cases) {
    const bool reference = key_->reference_accepts(file, c.signature);
    const auto parsed = tvfw::minisign::parse_signature_file(c.signature);
    // A signature that does not parse counts as refused, just like one that parses and fails to
    // verify.
    const bool ours = parsed && tvfw::minisign::verify(*key, *parsed, data).has_value();
    EXPECT_EQ(ours, reference) << c.name;
    // The three are the prehashed one, the legacy one and the one with a changed untrusted
    // comment, which no signature covers. Without the count, a signer and a check that both
    // refused everything would still agree.
    accepted += ours ? 1 : 0;
  }
  // The table holds both kinds: three accepted, the rest refused.
  EXPECT_EQ(accepted, 3);
}

// Each signature here is genuine, so the outcome depends only on the version in the trusted
// comment, the release's version and whether a signed version is required.
TEST_F(SignatureTest, TheSignedVersionMustBeTheReleasesOwn) {
  const std::string file = dir_.file("package.tar.gz");
  tv::testing::write_file(file, "the package bytes\n");
  const auto bytes = *tv::testing::read_file(file);
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  struct Case {
    std::string comment;
    std::string release_version;
    bool require;
    std::optional<std::string> refusal;  // a part of the text
  };
  // The version is found after a tab as well as at the start of the comment before a space. The
  // two rows without a version differ only in `require`, which turns the same signature from
  // refused to accepted.
  const std::vector<Case> cases{
      {"timestamp:1\tversion:1.0.2", "1.0.2", true, std::nullopt},
      {"version:1.0.2 file:package.tar.gz", "1.0.2", true, std::nullopt},
      {"timestamp:1\tversion:1.0.2", "1.0.3", true,
       "The update was signed for version 1.0.2 but the update endpoint announced version 1.0.3."},
      {"timestamp:1\tfile:package.tar.gz", "1.0.2", true,
       "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
       "requires."},
      {"timestamp:1\tfile:package.tar.gz", "1.0.2", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto updater = tvfw::Updater::build(tvfw::UpdaterConfig{.endpoint = "https://127.0.0.1/ABC/latest.json",
                                                            .pubkey = key_->config_pubkey(),
                                                            .require_signed_version = c.require,
                                                            .current_version = "1.0.1",
                                                            .platform = "linux-x86_64"});
    ASSERT_TRUE(updater) << updater.error();
    // The release carries the whole text of the signature file as Base64.
    const tvfw::Release release{.version = c.release_version,
                                .url = "https://127.0.0.1/p",
                                .signature = tv::app::testing::base64(key_->sign(file, c.comment))};
    const auto verified = updater->verify(release, data);
    if (!c.refusal) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a success.
      EXPECT_TRUE(verified) << c.comment << ": " << verified.error().text;
    } else {
      ASSERT_FALSE(verified) << c.comment;
      // A wrong or missing version is reported as a bad signature, not as a kind of its own.
      EXPECT_EQ(verified.error().kind, tvfw::UpdateError::Kind::BadSignature);
      EXPECT_NE(verified.error().text.find(*c.refusal), std::string::npos) << verified.error().text;
    }
  }
}

}  // namespace
}  // namespace tv::app
