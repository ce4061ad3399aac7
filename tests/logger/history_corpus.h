// A generated shell history of ordinary command lines, holding no secret:
// the lines people type all day (git, builds, editors, containers, network
// tools, package managers), with the arguments that look most like secrets
// to a careless rule: long hex ids and hashes, base64 data, port and user
// pairs, -p options of programs where it is no password, URLs with ports
// and queries, variables whose names only come near a secret word. The
// masking rules must change none of them. Deterministic: the same lines on
// every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tmx::logger::test {

// The next number of a small linear congruential generator.
inline std::uint32_t NextRandom(std::uint64_t& state) {
  // The arithmetic is unsigned 64-bit, so the overflow wraps modulo 2^64 by definition and the
  // wrapped value is the generator's next state. It is stored back through the reference, so each
  // call moves the caller's sequence on by one.
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  // The shift drops the low 33 bits, because with a power-of-two modulus the lowest bits repeat
  // after very few steps (the very lowest just alternates), and callers reduce the result with %.
  // What is left is 31 bits, so the result is below 2^31.
  return static_cast<std::uint32_t>(state >> 33);
}

// Takes `length` numbers from the shared state, one for each character. `chars` must not be empty,
// since its size is the divisor; a length of zero or less gives an empty string and leaves the
// state alone.
inline std::string RandomFrom(std::uint64_t& state, const char* chars,
                              int length) {
  const std::string set = chars;
  std::string s;
  for (int i = 0; i < length; ++i) s += set[NextRandom(state) % set.size()];
  return s;
}

// `count` ordinary lines: templates whose {word}s are filled from lists.
inline std::vector<std::string> OrdinaryHistory(int count) {
  // A template is chosen by its index modulo the size of this list, so adding, removing or moving
  // one changes the generated lines. Braces that enclose a space, a $ or a single quote are shell
  // text and stay as written, as in the awk line; a new placeholder name needs its own case in
  // `fill`.
  static const std::vector<std::string> kTemplates = {
      "git log -p {file}", "git log --oneline -n {n}", "git show {hex40}",
      "git checkout -b {branch}", "git checkout {hex12}",
      "git commit -m '{msg}'", "git push origin {branch}",
      "git rebase -i HEAD~{n}", "git diff {hex12}..{hex12} -- {file}",
      "git clone https://github.com/{user}/{name}.git",
      "git clone git@github.com:{user}/{name}.git",
      "git remote add upstream ssh://git@{host}:{port}/{user}/{name}.git",
      "git config --global user.email {user}@{host}",
      "grep -p {word} {file}", "grep -rn '{word}' {dir}",
      "rg --type cpp {word}", "ps -p {n} -o pid,etime,cmd",
      "ps aux | grep {name}", "kill -9 {n}", "ssh -p {port} {user}@{host}",
      "scp -P {port} {file} {user}@{host}:{dir}", "mkdir -p {dir}/{name}",
      "cp -p {file} {dir}", "rsync -avz -e 'ssh -p {port}' {dir} {host}:{dir}",
      "export PATH={dir}/bin:$PATH", "export EDITOR=vim",
      "export GOPATH=$HOME/go", "export LANG=en_US.UTF-8",
      "export NODE_ENV=production", "export TOKENIZERS_PARALLELISM=false",
      "export GITHUB_TOKEN=$(gh auth token)",
      "export AWS_PROFILE={name}", "unset HISTFILE",
      "gcc -O2 -Wall -DMAX_TOKEN_LEN={n} -o {name} {name}.c",
      "g++ -std=c++20 -g -Wl,--build-id=0x{hex40} -o {name} {name}.cpp",
      "clang -fsanitize=address -I{dir}/include -c {name}.c",
      "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release",
      "cmake --build build -j{n}", "make -j{n} CFLAGS=-O{n}",
      "ctest --test-dir build -R {word} --output-on-failure",
      "cargo build --release --features {word}", "go test ./... -run {word}",
      "python3 -m venv .venv", "pip install {name}=={n}.{n}.{n}",
      "python3 {name}.py --epochs {n} --batch-size {n}",
      "npm install --save-dev {name}", "npm run build -- --port {port}",
      "docker run -d -p {port}:{port} --name {name} {name}:{n}.{n}",
      "docker run --rm -u {n}:{n} -v $PWD:/src {name}:latest",
      "docker exec -it {name} bash", "docker logs -f {hex12}",
      "docker build -t {user}/{name}:{hex12} .",
      "docker login --password-stdin -u {user} {host}",
      "kubectl get pods -n {name} -o wide",
      "kubectl logs -f deploy/{name} -c {name}",
      "kubectl port-forward svc/{name} {port}:{port}",
      "kubectl get secret {name}-tls -o yaml",
      "helm upgrade --install {name} ./chart -f values.yaml",
      "terraform plan -var 'region={word}'",
      "curl -s https://{host}/api/v{n}/{word}?page={n}&sort={word}",
      "curl -O https://{host}/{file}", "curl -I http://{host}:{port}/",
      "curl -X POST -H 'Content-Type: application/json' -d @{file} "
      "https://{host}/api",
      "wget -c https://{host}/{name}-{n}.{n}.tar.gz",
      "http GET {host}/{word} Accept:application/json",
      "mysql -u {user} -p {name}", "mysql -h {host} -P {port} -p",
      "psql -h {host} -U {user} -d {name}", "psql --no-password {name}",
      "redis-cli -h {host} -p {port} ping", "sqlite3 {name}.db .tables",
      "ssh-keygen -t ed25519 -C {user}@{host}", "ssh-add ~/.ssh/id_ed25519",
      "gpg --recv-keys 0x{HEX16}", "gpg --verify {file}.sig {file}",
      "openssl x509 -in {name}.pem -noout -text",
      "openssl rand -hex {n}", "sha256sum {file}",
      "echo {hex64} {file} | sha256sum -c", "base64 -d <<< {b64}",
      "uuidgen", "echo {uuid}", "vim {file}", "nano {file}", "code {dir}",
      "less +F /var/log/{name}.log", "tail -n {n} {file}",
      "journalctl -u {name} --since '{n} min ago'",
      "systemctl restart {name}", "sudo apt-get install -y {name}",
      "sudo dnf install {name}", "brew install {name}", "man {name}",
      "tar -czf {name}-{n}.tar.gz {dir}", "tar -xzf {name}.tar.gz -C {dir}",
      "unzip {name}.zip -d {dir}", "zip -r {name}.zip {dir}",
      "7z x {name}.7z", "find {dir} -name '*.{ext}' -mtime -{n}",
      "du -sh {dir}/*", "df -h", "ls -la {dir}", "cd {dir}", "htop",
      "ip addr show", "ping -c {n} {host}", "dig {host} +short",
      "nc -zv {host} {port}", "ffmpeg -i {name}.mp4 -pass 1 -f null /dev/null",
      "sort -t: -k{n} --key={n} {file}", "awk -F: '{print $1}' /etc/passwd",
      "sed -i 's/{word}/{word}/g' {file}", "jq '.{word}' {file}",
      "passwd", "su - {user}", "sudo -u {user} -i", "history | tail",
      "echo $PWD", "cd $OLDPWD", "llm --max-tokens {n} '{msg}'",
      "ansible-playbook -i inventory --ask-vault-pass site.yml",
      "ansible all --private-key ~/.ssh/{name} -m ping",
      "aws s3 ls s3://{name}/ --profile {name}",
      "aws configure set region {word}", "gh pr create --title '{msg}'",
      "gh auth login --with-token < ~/.config/gh-token",
      "echo \"$TOKEN\" | docker login --password-stdin {host}",
      "openssl pkcs12 -in {name}.p12 -passin env:P12PASS -nodes",
      "htpasswd -c .htpasswd {user}", "mount -o ro,noatime /dev/sdb1 /mnt",
      "xrandr --output HDMI-1 --mode 1920x1080",
  };
  static const std::vector<std::string> kFiles = {
      "README.md", "src/main.cpp", "Makefile", "notes.txt", "config.yaml",
      "data.csv", "report.doc", "index.html", "go.mod", "package.json"};
  static const std::vector<std::string> kDirs = {
      "~/src", "/tmp/build", "./out", "../lib", "/var/www", "~/Downloads"};
  // Words such as "token", "password" and "secret" are here as plain arguments, so a line can read
  // "grep -rn 'password' ./out" and still hold nothing to mask.
  static const std::vector<std::string> kWords = {
      "fix", "token", "TODO", "password", "secret", "key", "auth", "login",
      "deploy", "main", "error", "timeout", "cache", "session"};
  // These also serve as branch names. With "secret-manager" a template can give "kubectl get
  // secret secret-manager-tls -o yaml", where the word stands twice but only names a resource.
  static const std::vector<std::string> kNames = {
      "api", "web", "db", "nginx", "postgres", "redis", "worker", "app",
      "backup", "secret-manager", "auth-service", "keycloak"};
  // The templates put these between single quotes, so a message must not contain one, or the
  // generated command's quoting would break.
  static const std::vector<std::string> kMessages = {
      "fix the token refresh", "update password hashing to bcrypt",
      "add api key rotation docs", "bump version", "wip", "reset secret: soon",
      "summarise the log"};
  // The seed is fixed and the state is local, so every call starts the sequence afresh. A shorter
  // history is therefore the beginning of a longer one: the 10 lines for a count of 10 are the
  // first 10 for a count of 100.
  std::uint64_t state = 20261225;
  // Returns a copy, not a reference, which the calls with a braced list rely on: their vector is a
  // temporary that is gone once the full expression ends. The list must not be empty.
  const auto pick = [&](const std::vector<std::string>& v) {
    return v[NextRandom(state) % v.size()];
  };
  // Gives the text for one placeholder name, without its braces. Each use draws anew, so the two
  // {hex12} of the git diff template are independent of each other.
  const auto fill = [&](const std::string& word) -> std::string {
    if (word == "file") return pick(kFiles);
    if (word == "dir") return pick(kDirs);
    if (word == "word") return pick(kWords);
    if (word == "name" || word == "branch") return pick(kNames);
    if (word == "user") return pick({"me", "alice", "root", "deploy", "git"});
    if (word == "host")
      return pick({"example.org", "db.internal", "10.0.0.7", "localhost"});
    if (word == "msg") return pick(kMessages);
    if (word == "ext") return pick({"cpp", "log", "py", "md"});
    // From 0 to 4095 wherever it stands, so a line need not be sensible to run: "-O{n}" may become
    // "-O3071".
    if (word == "n") return std::to_string(NextRandom(state) % 4096);
    // From 1024 to 61023 (1024 + 59999), which stays above the privileged ports and below the
    // limit of 65535.
    if (word == "port") return std::to_string(1024 + NextRandom(state) % 60000);
    if (word == "hex12") return RandomFrom(state, "0123456789abcdef", 12);
    if (word == "hex40") return RandomFrom(state, "0123456789abcdef", 40);
    if (word == "hex64") return RandomFrom(state, "0123456789abcdef", 64);
    if (word == "HEX16") return RandomFrom(state, "0123456789ABCDEF", 16);
    if (word == "b64")
      return RandomFrom(state, "abcdefghijklmnopqrstuvwxyz0123456789+/", 24) +
             "==";
    // The usual 8-4-4-4-12 grouping, with the version digit fixed at 4 and the variant digit at a,
    // so the result has the form of a random (version 4) UUID.
    if (word == "uuid")
      return RandomFrom(state, "0123456789abcdef", 8) + "-" +
             RandomFrom(state, "0123456789abcdef", 4) + "-4" +
             RandomFrom(state, "0123456789abcdef", 3) + "-a" +
             RandomFrom(state, "0123456789abcdef", 3) + "-" +
             RandomFrom(state, "0123456789abcdef", 12);
    // An unknown name goes back into the line with its braces and draws no number, so a misspelt
    // placeholder shows up in the output.
    return "{" + word + "}";
  };
  std::vector<std::string> lines;
  // A count of zero or less gives an empty list. Templates are drawn with repetition, so even a
  // large count does not promise that each one appears.
  for (int i = 0; i < count; ++i) {
    const std::string& t = kTemplates[NextRandom(state) % kTemplates.size()];
    std::string line;
    // The loop has no step of its own: both branches must move `at` forward. They do, as `open` is
    // never before `at` and each branch ends at least one past it or at the template's end.
    for (std::size_t at = 0; at < t.size();) {
      const std::size_t open = t.find('{', at);
      // When no '{' is left, `open` is npos; a search from there also finds nothing, so this needs
      // no check first.
      const std::size_t close = t.find('}', open);
      // The npos tests must come before the substr, whose positions mean something only when both
      // braces were found.
      if (open == std::string::npos || close == std::string::npos ||
          t.substr(open + 1, close - open - 1).find_first_of(" $'") !=
              std::string::npos) {
        // Copies only through the '{', not to its '}', so a placeholder further on is still found.
        // In the awk template the brace is at index 9 and encloses "print $1": the first pass
        // copies 10 characters, the second finds no other '{' and copies the rest.
        const std::size_t upTo = open == std::string::npos ? t.size() : open + 1;
        line += t.substr(at, upTo - at);
        at = upTo;
        continue;
      }
      // For "git show {hex40}", `open` is 9 and `close` is 15: "git show " is copied, "hex40" is
      // filled in, and `at` becomes 16, the template's size, which ends the loop.
      line += t.substr(at, open - at) + fill(t.substr(open + 1, close - open - 1));
      // Scanning goes on in the template, not in the built line, so braces within a filled-in text
      // would not be expanded again.
      at = close + 1;
    }
    // The line is stored without a newline; a caller that writes a history file has to add its
    // own.
    lines.push_back(line);
  }
  return lines;
}

}  // namespace tmx::logger::test
