/*
 * Checks verify, and through it verify_digest and PrehashDigest, with real signatures from the
 * minisign program. The suite makes two key pairs and three signatures once: prehashed and legacy
 * ones of the same content, and one of an empty file. Tests alter copies of them, and outcome
 * reduces each result to an optional error that can be compared directly.
 */
#include "common/minisign_verify.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/minisign_test_support.hpp"

namespace orvane::minisign {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

PublicKey public_key(const testing::KeyPair& key) {
  const std::string text = testing::read_file(key.public_key);
  return *parse_public_key(*find_key_line(text));
}

// Signatures made by minisign over one file, checked against what each case changes.
class MinisignVerify : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testing::TempDir>();
    key_ = testing::generate_key_pair(dir_->path(), "k");
    other_key_ = testing::generate_key_pair(dir_->path(), "other");
    // The file must hold `kContent` before signing, since outcome checks against that text by
    // default.
    const auto file = dir_->path() / "update.bin";
    testing::write_file(file, kContent);
    prehashed_ = *parse_signature(testing::sign(key_, file, testing::SignatureForm::Prehashed));
    legacy_ = *parse_signature(testing::sign(key_, file, testing::SignatureForm::Legacy));
    // Covers the digest of no bytes at all.
    const auto empty = dir_->path() / "empty.bin";
    testing::write_file(empty, "");
    empty_ = *parse_signature(testing::sign(key_, empty, testing::SignatureForm::Prehashed));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::optional<Error> outcome(const PublicKey& key, const Signature& signature,
                                      std::string_view data = kContent) {
    const auto verified = verify(key, signature, bytes_of(data));
    // No value means that the signature was accepted.
    return verified ? std::nullopt : std::optional(verified.error());
  }

  static constexpr std::string_view kContent = "update contents\n";
  static inline std::unique_ptr<testing::TempDir> dir_;
  static inline testing::KeyPair key_;
  static inline testing::KeyPair other_key_;
  static inline Signature prehashed_;
  static inline Signature legacy_;
  static inline Signature empty_;
};

TEST_F(MinisignVerify, AcceptsAPrehashedSignatureOfTheKey) {
  EXPECT_EQ(outcome(public_key(key_), prehashed_), std::nullopt);
  EXPECT_EQ(outcome(public_key(key_), empty_, ""), std::nullopt);
}

TEST_F(MinisignVerify, RefusesWhatDoesNotMatch) {
  // A different key under the expected id passes the id comparison, so the Ed25519 check itself
  // has to refuse it.
  PublicKey other_key_same_id = public_key(other_key_);
  other_key_same_id.key_id = public_key(key_).key_id;
  Signature changed_comment = prehashed_;
  // The signature over the digest still holds here, so only the global signature can reveal the
  // change.
  changed_comment.trusted_comment += "!";
  Signature changed_signature = prehashed_;
  changed_signature.signature[5] ^= 1;
  Signature changed_global = prehashed_;
  // Again the signature over the digest stays good, and the second check must fail.
  changed_global.global_signature[60] ^= 0x80;

  EXPECT_EQ(outcome(public_key(other_key_), prehashed_), Error::UnexpectedKeyId);
  EXPECT_EQ(outcome(other_key_same_id, prehashed_), Error::InvalidSignature);
  // As long as the signed content, with only the last byte different.
  EXPECT_EQ(outcome(public_key(key_), prehashed_, "update contents!"), Error::InvalidSignature);
  EXPECT_EQ(outcome(public_key(key_), changed_comment), Error::InvalidSignature);
  EXPECT_EQ(outcome(public_key(key_), changed_signature), Error::InvalidSignature);
  EXPECT_EQ(outcome(public_key(key_), changed_global), Error::InvalidSignature);
}

TEST_F(MinisignVerify, RefusesALegacySignatureEvenWhenItIsValid) {
  // Key and content are both right, so the form alone causes the refusal.
  EXPECT_EQ(outcome(public_key(key_), legacy_), Error::UnexpectedAlgorithm);
  // Wrong in both id and form: the id is compared first and decides the error.
  EXPECT_EQ(outcome(public_key(other_key_), legacy_), Error::UnexpectedKeyId);
}

}  // namespace
}  // namespace orvane::minisign
