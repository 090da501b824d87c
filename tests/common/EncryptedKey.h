// A private key protected by a pass phrase, for tests of what refuses to read one.

#pragma once

namespace kobix::test {

// A P-256 key protected by the pass phrase "secret", in the PKCS #8 form.
inline constexpr const char* EncryptedKey = R"(-----BEGIN ENCRYPTED PRIVATE KEY-----
MIHjME4GCSqGSIb3DQEFDTBBMCkGCSqGSIb3DQEFDDAcBAhZSUJN+Uyy9gICCAAw
DAYIKoZIhvcNAgkFADAUBggqhkiG9w0DBwQIAZaKq61WrOwEgZC6fazdKAckRPGi
0VqwzItXayyRpUM8Rl/or7N0DzSAypERxoFKgKpI7qebvXwSbNuSUXNUdFMF865G
zjd1A1/xtIKvDmMaNSiK0sdi/IEKu/aP7bhzetjjOjry40WRS4SGjtqUEQTjAJce
2W/+ivdIiTiHYq72aR28KU/CxO6V88il4zWJnAvCzYUC84J8L2I=
-----END ENCRYPTED PRIVATE KEY-----
)";

}  // namespace kobix::test
