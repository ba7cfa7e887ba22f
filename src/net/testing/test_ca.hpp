#pragma once

#include <string>
#include <vector>

namespace orvane::net::testing {

struct IssuedCertificate {
  std::string certificate_pem;
  std::string private_key_pem;
};

// A certificate authority made up for one test run; nothing of it is ever written to disk.
class TestCa {
 public:
  TestCa();

  const std::string& certificate_pem() const { return certificate_pem_; }

  // A server certificate for the given names; names that read as IP addresses become IP entries.
  IssuedCertificate issue(const std::vector<std::string>& names) const;

 private:
  std::string certificate_pem_;
  std::string private_key_pem_;
};

}  // namespace orvane::net::testing
