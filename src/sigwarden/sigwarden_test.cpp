// Runs the sigwarden program itself against keys and signatures made by minisign.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/minisign_base64.hpp"
#include "common/minisign_test_support.hpp"

namespace orvane::sigwarden {
namespace {

namespace mt = orvane::minisign::testing;
using Path = std::filesystem::path;
using Outcome = mt::ProcessResult;

// The program's path becomes argument 0, so a test lists just what follows the program name.
Outcome run(std::vector<std::string> args) {
  args.insert(args.begin(), SIGWARDEN_PATH);
  return mt::run_process(args);
}

// minisign names the key id in its comment without leading zeros, so about one key in sixteen
// comes out shorter; the product's key names it in all 16 digits, as the tests' key does.
std::string in_product_form(std::string key_text) {
  constexpr std::string_view kComment = "untrusted comment: minisign public key ";
  const std::size_t end = key_text.find('\n');
  // The digits of the id run from the end of the fixed comment to the line break. An id of 15
  // digits gets 16 - 15 = 1 zero in front; a full one is left alone.
  if (key_text.starts_with(kComment) && end != std::string::npos && end - kComment.size() < 16) {
    key_text.insert(kComment.size(), 16 - (end - kComment.size()), '0');
  }
  return key_text;
}

// Success is silent: status 0 and nothing on either output.
const Outcome kSuccess{0, "", ""};
// Matches the line that main, or the fault handler, writes to standard error.
Outcome failure(std::string_view description) {
  return {1, "", "Error: " + std::string(description) + "\n"};
}

// The keys, the file and its signatures are made once and shared by the whole suite. Tests treat
// them as read-only and write their own variants under other names.
class Sigwarden : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Made first, because path() and write() both go through it.
    dir_ = std::make_unique<mt::TempDir>();
    key_pair_ = mt::generate_key_pair(dir_->path(), "key");
    const mt::KeyPair other_key = mt::generate_key_pair(dir_->path(), "other");
    key_text_ = in_product_form(mt::read_file(key_pair_.public_key));
    other_key_text_ = mt::read_file(other_key.public_key);

    file_ = path("orvane-0.18.1-linux-x86_64.tar.gz");
    // 100006 bytes, more than one 64 KiB read block, so the pipe test needs several reads to hash
    // it.
    mt::write_file(file_, std::string(100'000, 'u') + "update");
    signature_text_ = mt::sign(key_pair_, file_, mt::SignatureForm::Prehashed);
    // A signature file holds the Base64 of minisign's text, not the text itself.
    signature_ = write("update.sig", mt::base64(signature_text_));
    legacy_signature_ =
        write("legacy.sig", mt::base64(mt::sign(key_pair_, file_, mt::SignatureForm::Legacy)));
    other_signature_ =
        write("other.sig", mt::base64(mt::sign(other_key, file_, mt::SignatureForm::Prehashed)));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static Path path(std::string_view name) { return dir_->path() / name; }
  static std::string write(std::string_view name, std::string_view content) {
    mt::write_file(path(name), content);
    return path(name).string();
  }
  static std::string key() { return mt::base64(key_text_); }

  static inline std::unique_ptr<mt::TempDir> dir_;
  static inline mt::KeyPair key_pair_;
  static inline std::string key_text_;
  static inline std::string other_key_text_;
  static inline Path file_;
  static inline std::string signature_text_;
  static inline std::string signature_;
  static inline std::string legacy_signature_;
  static inline std::string other_signature_;
};

TEST_F(Sigwarden, AcceptsAValidSignatureSilently) {
  EXPECT_EQ(key().size(), 152u);
  EXPECT_EQ(run({key(), file_, signature_}), kSuccess);

  // An empty file has nothing to map and is read instead.
  const Path empty = path("empty.bin");
  mt::write_file(empty, "");
  const std::string empty_signature =
      write("empty.bin.sig", mt::base64(mt::sign(key_pair_, empty, mt::SignatureForm::Prehashed)));
  EXPECT_EQ(run({key(), empty, empty_signature}), kSuccess);
  // Made by the right key for other content, so the key id matches and the signature itself is
  // what fails.
  EXPECT_EQ(run({key(), file_, empty_signature}), failure("InvalidSignature"));

  // A large file is hashed a window at a time; a change in its last window still counts.
  const Path large = path("large.bin");
  // 40 MiB is hashed as windows of 16, 16 and 8 MiB; the byte changed below is the last one of the
  // third.
  mt::write_file(large, std::string(40 << 20, 'l'));
  const std::string large_signature =
      write("large.bin.sig", mt::base64(mt::sign(key_pair_, large, mt::SignatureForm::Prehashed)));
  EXPECT_EQ(run({key(), large, large_signature}), kSuccess);
  mt::write_file(large, std::string((40 << 20) - 1, 'l') + "m");
  EXPECT_EQ(run({key(), large, large_signature}), failure("InvalidSignature"));
}

TEST_F(Sigwarden, CountsItsArguments) {
  EXPECT_EQ(run({}), failure("\"missing public key\""));
  EXPECT_EQ(run({key()}), failure("\"missing file\""));
  EXPECT_EQ(run({key(), file_}), failure("\"missing signature\""));
  EXPECT_EQ(run({key(), file_, signature_, "extra"}), failure("\"too many arguments\""));
  // Options are positional arguments like any other.
  EXPECT_EQ(run({"--help"}), failure("\"missing file\""));
}

TEST_F(Sigwarden, RefusesSignaturesThatDoNotMatch) {
  const Path changed = path("changed.bin");
  mt::write_file(changed, mt::read_file(file_) + "!");
  std::string comment_changed = signature_text_;
  // The trusted comment is itself signed, so changing one digit of it must fail although the file
  // is untouched.
  comment_changed.replace(comment_changed.find("timestamp:0"), 11, "timestamp:1");
  const std::string comment_signature = write("comment.sig", mt::base64(comment_changed));

  // Tried from both sides, a foreign signature and a foreign key. The key id is compared before
  // the signature, or these would end as InvalidSignature.
  EXPECT_EQ(run({key(), file_, other_signature_}), failure("UnexpectedKeyId"));
  EXPECT_EQ(run({mt::base64(other_key_text_), file_, signature_}), failure("UnexpectedKeyId"));
  EXPECT_EQ(run({key(), changed, signature_}), failure("InvalidSignature"));
  EXPECT_EQ(run({key(), file_, comment_signature}), failure("InvalidSignature"));
  // A genuine signature of this file, but one made over the content rather than its digest, and
  // the program has only the digest to check.
  EXPECT_EQ(run({key(), file_, legacy_signature_}), failure("UnexpectedAlgorithm"));
}

TEST_F(Sigwarden, TakesTheKeyWrappedWithWhiteSpaceAndEitherLineEnd) {
  std::string crlf_text;
  // The line ends change inside the text before it is wrapped, so trimming the argument cannot
  // hide them.
  for (const char c : key_text_) crlf_text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The comment line holds no "RW", so the first match is the start of the key line.
  const std::string without_comment = key_text_.substr(key_text_.find("RW"));
  for (const std::string& wrapped :
       {"  " + key() + "\n", "\r\n\t" + key() + " \r\n", mt::base64(crlf_text),
        mt::base64(without_comment), mt::base64(key_text_ + "trailing line")}) {
    SCOPED_TRACE(wrapped);
    EXPECT_EQ(run({wrapped, file_, signature_}), kSuccess);
  }
}

TEST_F(Sigwarden, ReportsAMalformedKey) {
  // 56 Base64 characters are 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key.
  const std::string key_line = key_text_.substr(key_text_.find("RW"), 56);
  const auto key_bytes = *minisign::decode_base64(key_line);
  std::string other_algorithm(key_bytes.begin(), key_bytes.end());
  // Turns "Ed" into "Ee". The change falls in the third Base64 character, so the line still begins
  // with "RW" and is found; only parsing it can refuse the algorithm.
  other_algorithm[1] = 'e';
  const std::string other_algorithm_key =
      mt::base64("untrusted comment: k\n" + mt::base64(other_algorithm) + "\n");

  EXPECT_EQ(run({"", file_, signature_}), failure("\"configured updater public key is invalid\""));
  // With "RU" in place of "RW" no line counts as the key line, so the failure comes from the
  // search and not from parsing.
  EXPECT_EQ(run({mt::base64("untrusted comment: no key\nRU" + key_line.substr(2) + "\n"), file_,
                 signature_}),
            failure("\"configured updater public key is invalid\""));
  EXPECT_EQ(run({key() + "=", file_, signature_}), failure("InvalidPadding"));
  // 149 is 37 groups of 4 and one character over, a length no Base64 text can have.
  EXPECT_EQ(run({key().substr(0, 149), file_, signature_}), failure("InvalidLength(149)"));
  // The error names the offset and the byte: 32 is the space put in at 10.
  EXPECT_EQ(run({key().insert(10, " "), file_, signature_}), failure("InvalidByte(10, 32)"));
  // 0xff cannot begin a UTF-8 character, so nothing before it is valid and the bad sequence is one
  // byte long.
  EXPECT_EQ(run({mt::base64("\xff\xfe"), file_, signature_}),
            failure("InvalidUtf8 { bytes: [255, 254], valid_up_to: 0, error_len: Some(1) }"));
  // The doubled prefix still makes it a key line, but one of 58 characters.
  EXPECT_EQ(run({mt::base64("RW" + key_line), file_, signature_}), failure("InvalidEncoding"));
  // Only the first line beginning with "RW" is taken for the key line.
  EXPECT_EQ(run({mt::base64("comment\nRWnot a key\n" + key_text_), file_, signature_}),
            failure("InvalidEncoding"));
  // The bare key line is Base64 too, but of binary bytes: "Ed", then the key id.
  const Outcome bare = run({key_line, file_, signature_});
  EXPECT_EQ(bare.exit_status, 1);
  // Only the start is compared, because the bytes after "Ed" belong to a key generated for this
  // run.
  EXPECT_TRUE(bare.err.starts_with("Error: InvalidUtf8 { bytes: [69, 100, ")) << bare.err;
  EXPECT_EQ(run({other_algorithm_key, file_, signature_}), failure("UnsupportedAlgorithm"));
}

TEST_F(Sigwarden, TakesTheSignatureFileAsWrappedText) {
  const std::string trailing_break = write("break.sig", mt::base64(signature_text_) + "\n");
  const std::string surrounded =
      write("spaces.sig", "\r\n  " + mt::base64(signature_text_) + " \r\n");
  const std::string plain = write("plain.sig", signature_text_);
  // Unlike the breaks around the text above, this one lies inside it, where trimming does not
  // reach.
  const std::string folded = write("folded.sig", mt::base64(signature_text_).insert(76, "\n"));
  // Fails the UTF-8 check on the file itself, before its Base64 is looked at, and so has an error
  // text of its own.
  const std::string not_utf8 = write("binary.sig", "\xff" + mt::base64(signature_text_));
  // 0xc3 opens a two-byte character whose second byte is missing, hence the two valid bytes and an
  // error_len of None.
  const std::string wraps_binary = write("wraps-binary.sig", mt::base64("ok\xc3"));

  EXPECT_EQ(run({key(), file_, trailing_break}), kSuccess);
  EXPECT_EQ(run({key(), file_, surrounded}), kSuccess);
  // The nine letters of the first word are all Base64 characters; the space at offset 9 is the
  // first that is not.
  EXPECT_EQ(run({key(), file_, plain}), failure("InvalidByte(9, 32)"));  // "untrusted comment"
  EXPECT_EQ(run({key(), file_, folded}), failure("InvalidByte(76, 10)"));
  EXPECT_EQ(run({key(), file_, not_utf8}),
            failure("InvalidData { message: \"signature file is not valid UTF-8\" }"));
  EXPECT_EQ(run({key(), file_, wraps_binary}),
            failure("InvalidUtf8 { bytes: [111, 107, 195], valid_up_to: 2, error_len: None }"));
  EXPECT_EQ(run({key(), file_, write("empty.sig", "")}), failure("InvalidEncoding"));
}

TEST_F(Sigwarden, ReportsUnreadableFilesByTheSystemsError) {
  const std::string missing = path("missing").string();
  const std::string not_found =
      "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }";
  EXPECT_EQ(run({key(), file_, missing}), failure(not_found));
  EXPECT_EQ(run({key(), missing, signature_}), failure(not_found));
  // A directory can be opened for reading, and not being a regular file it is never mapped; the
  // error comes from the first read.
  EXPECT_EQ(run({key(), dir_->path(), signature_}),
            failure("Os { code: 21, kind: IsADirectory, message: \"Is a directory\" }"));
}

TEST_F(Sigwarden, ReportsTheFirstFailureInItsOrder) {
  const std::string missing = path("missing").string();
  // "RWxx" is enough to be found as the key line but too short to parse, which lets the two steps
  // be told apart.
  const std::string bad_key_line = mt::base64("untrusted comment: k\nRWxx\n");
  const std::string not_found =
      "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }";
  // The key line is looked for before the signature file is read...
  EXPECT_EQ(run({mt::base64("no key"), file_, missing}),
            failure("\"configured updater public key is invalid\""));
  // ...but parsed only after it, and before the file to check is read.
  EXPECT_EQ(run({bad_key_line, file_, missing}), failure(not_found));
  // The signature file is readable here, so parsing the key is reached, and it fails before the
  // missing file is opened.
  EXPECT_EQ(run({bad_key_line, missing, signature_}), failure("InvalidEncoding"));
  // The signature is parsed after the file to check is read.
  EXPECT_EQ(run({key(), missing, write("bad.sig", mt::base64("not a signature"))}),
            failure(not_found));
}

TEST_F(Sigwarden, ChecksAFileThatArrivesThroughAPipe) {
  // A pipe has no size to map; it is hashed as it is read, over many reads.
  const Path fifo = path("update.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string content = mt::read_file(file_);
  // Opening a pipe for writing waits until a reader opens it, so the writer needs a thread of its
  // own while the program runs.
  std::thread writer([&] { mt::write_file(fifo, content); });
  const Outcome outcome = run({key(), fifo.string(), signature_});
  writer.join();
  EXPECT_EQ(outcome, kSuccess);
}

TEST_F(Sigwarden, FailsWithItsErrorLineWhenTheFileShrinksWhileChecked) {
  // The file to check is mapped; pages cut off by a shrinking file can no longer be read.
  const Path big = path("big.bin");
  mt::write_file(big, "");
  // Grown without writing any data. The size keeps the program hashing long enough to be caught in
  // the middle.
  std::filesystem::resize_file(big, 256 << 20);
  // This signature belongs to another file, so a run that got through the hashing would end as
  // InvalidSignature and could not pass for the expected failure.
  mt::ChildProcess child({SIGWARDEN_PATH, key(), big.string(), signature_});

  const Path maps = "/proc/" + std::to_string(child.pid()) + "/maps";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until the child's memory map lists the file, so that the cut falls after the size was
  // taken and the mapping made; the deadline keeps a child that never maps it from holding the
  // loop.
  while (mt::read_file(maps).find(big.string()) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Leaves data in the first page only; touching a mapped page beyond it raises SIGBUS.
  std::filesystem::resize_file(big, 1000);

  EXPECT_EQ(child.wait(),
            failure("UnexpectedEof { message: \"file shrank or failed while it was read\" }"));
}

}  // namespace
}  // namespace orvane::sigwarden
