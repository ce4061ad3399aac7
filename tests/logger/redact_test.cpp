#include "logger/redact.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logger/history_corpus.h"
#include "logger/log_record.h"
#include "logger/redact_log.h"
#include "logger/redact_rules.h"
#include "support/test_support.h"

namespace tmx::logger {
namespace {

// Real-shaped secrets of each kind, in the places people type them: the
// line as typed and as it must be logged, and the rule that masks it.
struct MaskCase {
  std::string typed, logged;
  std::string rule;
};

// Made-up tokens of the published formats (random letters, no real keys).
const std::string kGhp = "ghp_R4nd0mL3tt3rsAndD1g1tsXyZ0123456789";
const std::string kJwt =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
    "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";

const std::vector<MaskCase> kMaskCases = {
    // A program's own password option.
    {"mysql -u root -pHunter2 shop", "mysql -u root -p**** shop",
     "password-option"},
    {"mysqldump -h db -p'my pass' shop > shop.sql",
     "mysqldump -h db -p'****' shop > shop.sql", "password-option"},
    {"sudo docker exec -it db mysql -uroot -pS3cret!",
     "sudo docker exec -it db mysql -uroot -p****", "password-option"},
    {"sshpass -p hunter2 ssh -p 2222 me@host",
     "sshpass -p **** ssh -p 2222 me@host", "password-option"},
    {"docker login -u me -p dckrpw registry.example.com",
     "docker login -u me -p **** registry.example.com", "password-option"},
    {"redis-cli -h cache -a foobared ping", "redis-cli -h cache -a **** ping",
     "password-option"},
    {"ldapsearch -x -D cn=admin -w adminpw -b dc=x",
     "ldapsearch -x -D cn=admin -w **** -b dc=x", "password-option"},
    {"7z x -pZipPass9 backup.7z", "7z x -p**** backup.7z", "password-option"},
    {"zip -P zippw -r out.zip dir", "zip -P **** -r out.zip dir",
     "password-option"},
    {"xfreerdp /u:me /p:RdpPass1 /v:host", "xfreerdp /u:me /p:**** /v:host",
     "password-option"},
    {"nmcli dev wifi connect Home password wifipass1",
     "nmcli dev wifi connect Home password ****", "password-option"},
    // ... and inside a quoted command line that another program runs.
    {"ssh h \"mysql -pSecret1 db\"", "ssh h \"mysql -p**** db\"",
     "password-option"},
    {"watch 'mysql -u r -pHunter2 -e x'", "watch 'mysql -u r -p**** -e x'",
     "password-option"},
    {"sh -c \"mysqldump -pS3cret db > x\"", "sh -c \"mysqldump -p**** db > x\"",
     "password-option"},
    {"sudo bash -lc 'sshpass -p hunter2 ssh h'",
     "sudo bash -lc 'sshpass -p **** ssh h'", "password-option"},
    {"kubectl exec -it p -- sh -c 'redis-cli -a foobared ping'",
     "kubectl exec -it p -- sh -c 'redis-cli -a **** ping'",
     "password-option"},
    {"su -c 'mysql -pSupw1 db' root", "su -c 'mysql -p**** db' root",
     "password-option"},
    {"docker exec db sh -c \"mysql -uroot -p'a b' shop\"",
     "docker exec db sh -c \"mysql -uroot -p'****' shop\"", "password-option"},
    {"ssh h \"sh -c \\\"mysql -p\\\\\\\"p w\\\\\\\" db\\\"\"",
     "ssh h \"sh -c \\\"mysql -p\\\\\\\"****\\\\\\\" db\\\"\"",
     "password-option"},
    // user:password, the user kept.
    {"curl -u me:pw https://api.example.com",
     "curl -u me:**** https://api.example.com", "user-password"},
    {"curl --user 'me:p w' -X POST x", "curl --user 'me:****' -X POST x",
     "user-password"},
    {"http -a me:pw2 GET example.org", "http -a me:**** GET example.org",
     "user-password"},
    {"smbclient //srv/share -U me%smbpw", "smbclient //srv/share -U me%****",
     "user-password"},
    {"ssh h 'curl -u me:pw x'", "ssh h 'curl -u me:**** x'", "user-password"},
    {"ssh h \"curl --user me:pw x\"", "ssh h \"curl --user me:**** x\"",
     "user-password"},
    // -passin pass:...
    {"openssl pkcs12 -in a.p12 -passin pass:p12pw -nodes",
     "openssl pkcs12 -in a.p12 -passin pass:**** -nodes", "openssl-pass"},
    // Options and assignments named for a secret.
    {"mysql --password=Hunter2 shop", "mysql --password=**** shop",
     "secret-assignment"},
    {"gh auth login --token abc123def", "gh auth login --token ****",
     "secret-option"},
    {"ssh h 'gh auth login --token abc123def'",
     "ssh h 'gh auth login --token ****'", "secret-option"},
    {"keytool -list -keystore k.jks -storepass changeit",
     "keytool -list -keystore k.jks -storepass ****", "secret-option"},
    {"export GITHUB_TOKEN=" + kGhp, "export GITHUB_TOKEN=****",
     "secret-assignment"},
    {"AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY aws s3 ls",
     "AWS_SECRET_ACCESS_KEY=**** aws s3 ls", "secret-assignment"},
    {"env PGPASSWORD='pg pw' psql -h db", "env PGPASSWORD='****' psql -h db",
     "secret-assignment"},
    {"docker run -e POSTGRES_PASSWORD=pgpw123 postgres",
     "docker run -e POSTGRES_PASSWORD=**** postgres", "secret-assignment"},
    {"docker run -e \"POSTGRES_PASSWORD=pg pw\" x",
     "docker run -e \"POSTGRES_PASSWORD=****\" x", "secret-assignment"},
    {"mysql '--password=my pass word' shop", "mysql '--password=****' shop",
     "secret-assignment"},
    {"java -Djavax.net.ssl.keyStorePassword=jkspw -jar app.jar",
     "java -Djavax.net.ssl.keyStorePassword=**** -jar app.jar",
     "secret-assignment"},
    {"curl 'https://api.example.com/v1?user=me&access_token=tok123&x=1'",
     "curl 'https://api.example.com/v1?user=me&access_token=****&x=1'",
     "secret-assignment"},
    {"kubectl create secret generic db --from-literal=password=kpw123",
     "kubectl create secret generic db --from-literal=password=****",
     "secret-assignment"},
    {"set -gx OPENAI_API_KEY abcdefgh123", "set -gx OPENAI_API_KEY ****",
     "secret-variable"},
    {"aws configure set aws_secret_access_key wJalrXUtnFEMIK7MDENG",
     "aws configure set aws_secret_access_key ****", "secret-variable"},
    // URLs with credentials.
    {"git clone https://me:tok3n@git.example.com/repo.git",
     "git clone https://me:****@git.example.com/repo.git", "url-credentials"},
    {"psql postgresql://app:pg_pw@localhost:5432/app",
     "psql postgresql://app:****@localhost:5432/app", "url-credentials"},
    {"redis-cli -u redis://:r3dis@cache:6379",
     "redis-cli -u redis://:****@cache:6379", "url-credentials"},
    // Headers.
    {"curl -H \"Authorization: Bearer " + kJwt + "\" https://api.x",
     "curl -H \"Authorization: Bearer ****\" https://api.x",
     "authorization-header"},
    {"curl -H 'authorization: Basic bWU6cHc=' x",
     "curl -H 'authorization: Basic ****' x", "authorization-header"},
    {"ssh h \"curl -H \\\"Authorization: Bearer abc123\\\" x\"",
     "ssh h \"curl -H \\\"Authorization: Bearer ****\\\" x\"",
     "authorization-header"},
    {"http GET api.x Authorization:\"token abc123\"",
     "http GET api.x Authorization:\"token ****\"", "authorization-header"},
    {"curl -H 'X-Api-Key: k3yk3yk3y' https://api.x",
     "curl -H 'X-Api-Key: ****' https://api.x", "secret-header"},
    {"sh -c \"curl -H \\\"X-Api-Key: k3yk3yk3y\\\" https://api.x\"",
     "sh -c \"curl -H \\\"X-Api-Key: ****\\\" https://api.x\"", "secret-header"},
    {"curl -d '{\"user\":\"me\",\"password\":\"jsonpw\"}' x",
     "curl -d '{\"user\":\"me\",\"password\":\"****\"}' x", "secret-header"},
    {"curl -H 'Cookie: session=abc123; theme=dark' x",
     "curl -H 'Cookie: session=****; theme=****' x", "cookie"},
    {"curl -b 'sid=s3ss10n' https://x", "curl -b 'sid=****' https://x",
     "cookie"},
    {"ssh h \"curl -b 'sid=s3ss10n' x\"", "ssh h \"curl -b 'sid=****' x\"",
     "cookie"},
    // Token formats, wherever they stand.
    {"gh repo list --limit 5 " + kGhp, "gh repo list --limit 5 ghp_****",
     "github-token"},
    {"echo AKIAIOSFODNN7EXAMPLE", "echo AKIA****", "aws-access-key"},
    {"echo glpat-abcdefghij0123456789 | glab auth login --stdin",
     "echo glpat-**** | glab auth login --stdin", "gitlab-token"},
    {"slack-cli post xoxb-123456789012-abcdefghijkl",
     "slack-cli post xoxb-****", "slack-token"},
    {"llm -k sk-proj-abcDEF1234567890abcdefXYZ prompt",
     "llm -k sk-**** prompt", "api-key"},
    {"curl https://hooks.slack.com/services/T000/B000/XXXXXXXXXXXXXXXXXXXXXXXX",
     "curl https://hooks.slack.com/services/****", "webhook-url"},
    {"jwt decode " + kJwt, "jwt decode ****", "jwt"},
    {"echo '-----BEGIN OPENSSH PRIVATE KEY-----\\nb3BlbnNzaC1rZXk\\n-----END "
     "OPENSSH PRIVATE KEY-----' > k",
     "echo '-----BEGIN OPENSSH PRIVATE KEY-----****-----END OPENSSH PRIVATE "
     "KEY-----' > k",
     "private-key"},
    // A weak name with a random-looking value.
    {"tool --license-key=AbCdEfGh12345678XyZ", "tool --license-key=****",
     "high-entropy-value"},
};

// The program a line runs: its first word that is not a NAME=VALUE.
std::string ProgramOf(const std::string& line) {
  std::size_t at = 0;
  while (true) {
    const std::size_t end = line.find(' ', at);
    const std::string word = line.substr(at, end - at);
    if (word.find('=') == std::string::npos || end == std::string::npos)
      return word;
    at = end + 1;
  }
}

TEST(RedactTest, EverySecretIsMaskedByItsRule) {
  const Redactor r = BuiltinRedactor();
  for (const MaskCase& c : kMaskCases) {
    SCOPED_TRACE(c.typed);
    const Redaction got = Redact(r, c.typed);
    EXPECT_EQ(got.text, c.logged);
    ASSERT_FALSE(got.rules.empty());
    std::vector<std::string> names;
    for (auto i : got.rules) names.push_back(r.names[i]);
    EXPECT_EQ(names, std::vector<std::string>{c.rule});
    // The mask keeps the record's form: no comma, the program first.
    EXPECT_EQ(got.text.find(','), c.typed.find(',') == std::string::npos
                                      ? std::string::npos
                                      : got.text.find(','));
    EXPECT_EQ(ProgramOf(got.text), ProgramOf(c.typed));
    // Masking again changes nothing.
    const Redaction again = Redact(r, got.text);
    EXPECT_EQ(again.text, got.text);
    EXPECT_TRUE(again.rules.empty());
  }
}

// What `tmxlog run` and the importers write is the masked line in the
// record's code (commas and double quotes as stand-ins), and cleaning that
// record later finds nothing more to mask.
TEST(RedactTest, RecordsAreWrittenMaskedAndStayAsTheyAreWhenCleaned) {
  const Redactor r = BuiltinRedactor();
  for (const MaskCase& c : kMaskCases) {
    SCOPED_TRACE(c.typed);
    const auto line = RunRecordLine(1773562320, 1, c.typed, r);
    ASSERT_TRUE(line.has_value());
    const std::string record = line->substr(0, line->size() - 2);
    EXPECT_EQ(record.substr(18), CommandText(c.logged));
    std::vector<std::uint16_t> rules;
    EXPECT_EQ(RedactLogLine(r, record, &rules), record);
    EXPECT_TRUE(rules.empty()) << r.names[rules.at(0)];
    // A log written before masking is cleaned to the same record.
    const std::string old = record.substr(0, 18) + c.typed;
    EXPECT_EQ(RedactLogLine(r, old, nullptr), record.substr(0, 18) + c.logged);
  }
}

// Ordinary command lines that look a little like secrets.
const std::vector<std::string> kOrdinary = {
    "git log -p --stat",
    "grep -p pattern file",
    "ps -p 1 -o comm=",
    "ssh -p 2222 me@host",
    "mkdir -p build/out && cp -p a b",
    "export PATH=/usr/local/bin:$PATH",
    "export GITHUB_TOKEN=$(pass show github)",
    "TOKEN=\"$TOKEN\" ./deploy.sh",
    "gcc -O2 -DPASSWORD_LEN=8 -DUSE_TOKEN=1 -o calc calc.c",
    "g++ -std=c++20 -Wall -Wextra -Wl,--build-id=0x4f2a9c1d8e7b6a5f4e3d2c1b "
    "main.cpp",
    "curl -O https://example.org/data.csv",
    "curl http://localhost:8080/api/v1/items?page=2&sort=name",
    "git clone git@github.com:me/repo.git",
    "git clone https://github.com/me/repo.git",
    "ssh://git@host:22/repo",
    "git checkout 3f2a9c1d8e7b6a5f4e3d2c1b0a9f8e7d6c5b4a39",
    "sha256sum build-id-7f3e9a1c2b4d6e8f0a1b2c3d4e5f6a7b8c9d0e1f.bin",
    "docker run -p 8080:80 -u 1000:1000 nginx:latest",
    "docker login --password-stdin -u me registry.example.com",
    "mysql -u root -p shop",
    "mysql -h db -P 3306 -p",
    "curl -u me https://api.example.com",
    "openssl pkcs12 -in a.p12 -passin env:P12PW -nodes",
    "openssl pkcs12 -in a.p12 -passin file:pw.txt",
    "ssh-keygen -t ed25519 -C me@host",
    "sort -t, --key=2 data.csv",
    "gpg --recv-keys 0x4F2A9C1D8E7B6A5F",
    "psql --no-password -h db app",
    "ansible-playbook --ask-vault-pass site.yml",
    "ansible all --private-key ~/.ssh/id_ed25519 -m ping",
    "passwd alice",
    "echo password",
    "git commit -m 'reset token: expire sooner'",
    "llm --max-tokens 500 'summarise this'",
    "TOKENIZERS_PARALLELISM=false python train.py",
    "git config --global credential.helper store",
    "kubectl get secret db-password -o yaml",
    "ffmpeg -i in.mp4 -pass 1 -f null /dev/null",
    "vim ~/.ssh/id_rsa",
    "echo eyJhbGciOiJIUzI1NiJ9",
    "make -j8 CFLAGS=-O2",
    "tar -czf backup-2026-12-25.tar.gz ~/docs",
    "scikit-learn-intelex --version",
    "python -m pip install task-spooler",
    // Quoted text that is no command line, or holds no password option.
    "git commit -m \"use -p for ports\"",
    "echo \"password reset page\"",
    "grep -r \"TOKEN=\" .",
    "echo \"-pX\"",
    "echo \"mysql -pHunter2\"",
    "bash -c 'echo -pHunter2'",
    "ssh h 'mysql -u root -p shop'",
    "watch 'ps -p 1 -o comm='",
    "ssh -p 2222 h 'mkdir -p /tmp/x'",
    "echo 'PASSWORD=$DB_PW and more'",
    // Lines that end where a value would begin.
    "curl -H Cookie:", "curl --password", "echo Authorization:", "TOKEN=",
};

TEST(RedactTest, OrdinaryLinesAreLeftAlone) {
  const Redactor r = BuiltinRedactor();
  for (const std::string& line : kOrdinary) {
    const Redaction got = Redact(r, line);
    EXPECT_EQ(got.text, line);
    EXPECT_TRUE(got.rules.empty()) << line << ": " << r.names[got.rules[0]];
  }
}

TEST(RedactTest, AGeneratedShellHistoryChangesInNoLine) {
  const Redactor r = BuiltinRedactor();
  const std::vector<std::string> lines = test::OrdinaryHistory(5000);
  int changed = 0;
  for (const std::string& line : lines) {
    const Redaction got = Redact(r, line);
    if (got.text == line) continue;
    if (++changed <= 5)
      ADD_FAILURE() << line << "\n  became " << got.text << " ("
                    << r.names[got.rules.at(0)] << ")";
  }
  EXPECT_EQ(changed, 0);
}

const char* const kRuleFile =
    "# my own rules\n"
    "sqlplus-login ^sqlplus [^/ ]+/([^@ ]+)\n"
    "\n"
    "vault-unseal (?i)UNSEAL-KEY=[^ ]+\n"
    "off jwt\n";

TEST(RedactTest, TheUsersRulesMaskAfterTheBuiltInOnes) {
  tmx::test::TempDir dir;
  tmx::test::WriteFile("redact.rules", kRuleFile);
  ASSERT_EQ(::chmod("redact.rules", 0600), 0);
  const Redactor r = LoadRedactor("redact.rules");
  EXPECT_EQ(r.warning, "");
  const struct {
    const char* typed;
    const char* logged;
  } cases[] = {
      {"sqlplus scott/tiger@orcl @report.sql",
       "sqlplus scott/****@orcl @report.sql"},
      {"vault op unseal-key=AbC123", "vault op ****"},
      {"vault op UNSEAL-KEY=AbC123", "vault op ****"},
      // The built-in rules still apply; jwt is switched off.
      {"mysql -pHunter2", "mysql -p****"},
      {"echo eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.sig", 
       "echo eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.sig"},
  };
  for (const auto& c : cases) EXPECT_EQ(Redact(r, c.typed).text, c.logged);
  const Redaction got = Redact(r, "sqlplus scott/tiger@orcl");
  ASSERT_EQ(got.rules.size(), 1u);
  EXPECT_EQ(r.names[got.rules[0]], "sqlplus-login");
}

// A rule file that cannot be used is one line, and the built-in rules apply.
TEST(RedactTest, ARuleFileThatCannotBeUsedIsSaidInOneLine) {
  tmx::test::TempDir dir;
  const struct {
    const char* text;  // nullptr: no file
    mode_t mode;
    bool directory, otherOwner;
    const char* said;  // "": no warning
    std::size_t userRules;
  } cases[] = {
      {nullptr, 0, false, false, "", 0},
      {kRuleFile, 0600, false, false, "", 2},
      {kRuleFile, 0666, false, false,
       "R: not read (others may write it); the built-in rules apply", 0},
      {nullptr, 0, true, false,
       "R: not read (not a regular file); the built-in rules apply", 0},
      {kRuleFile, 0600, false, true,
       "R: not read (not your own file); the built-in rules apply", 0},
      // Patterns regcomp would unroll into an automaton of any size.
      {"stacked q++\n", 0600, false, false,
       "R line 1: a repetition repeated; that rule is left out", 0},
      {"wide x{60}\n", 0600, false, false,
       "R line 1: a repetition above {50}; that rule is left out", 0},
      {"nested ((a)+b)*(c)?(d)+\n", 0600, false, false,
       "R line 1: more than two repeated groups; that rule is left out", 0},
      {"escaped a\\++ x{2,50}\n", 0600, false, false, "", 1},
      // Three rules used; a name alone, a pattern regcomp refuses, a name
      // used twice and off for no built-in rule left out.
      {"good ab(c)\nbad1\nbad2 a(\nfine x\nmy-rule_2 x\nfine y\n"
       "off nosuch\n",
       0600, false, false,
       "R line 2: a name without a pattern; that rule is left out (3 more "
       "lines too)",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    std::filesystem::remove_all("R");
    if (c.directory) std::filesystem::create_directory("R");
    if (c.text != nullptr) {
      tmx::test::WriteFile("R", c.text);
      ASSERT_EQ(::chmod("R", c.mode), 0);
    }
    if (c.otherOwner) {
      if (::geteuid() != 0) continue;  // only root can give a file away
      ASSERT_EQ(::chown("R", 65534, 65534), 0);
    }
    const Redactor r = LoadRedactor("R");
    EXPECT_EQ(r.warning, c.said);
    EXPECT_EQ(r.user.size(), c.userRules);
    EXPECT_EQ(Redact(r, "mysql -pHunter2").text, "mysql -p****");
  }
}

TEST(RedactTest, KeyNamesSayWhatTheirValueIs) {
  const struct {
    const char* name;
    NameSays says;
  } cases[] = {
      {"GITHUB_TOKEN", NameSays::Strong},  {"password", NameSays::Strong},
      {"PGPASSWORD", NameSays::Strong},    {"MYSQL_PWD", NameSays::Strong},
      {"apiKey", NameSays::Strong},        {"client-secret", NameSays::Strong},
      {"DB_PASS", NameSays::Strong},       {"SECRET_KEY", NameSays::Strong},
      {"PWD", NameSays::Nothing},          {"OLDPWD", NameSays::Nothing},
      {"GITHUB_TOKEN_FILE", NameSays::Nothing},
      {"password-stdin", NameSays::Nothing},
      {"no-password", NameSays::Nothing},  {"max_tokens", NameSays::Nothing},
      {"SSH_ASKPASS", NameSays::Nothing},  {"BYPASS", NameSays::Nothing},
      {"key", NameSays::Weak},             {"LICENSE_KEY", NameSays::Weak},
      {"AWS_CREDENTIALS", NameSays::Weak},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyName(c.name), c.says) << c.name;
}

}  // namespace
}  // namespace tmx::logger
