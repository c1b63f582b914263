#include "plaudin/versions.h"

#include <nlohmann/json.hpp>

#include "ascii/ascii.h"
#include "plaudin/assets_windows.h"
#include "plaudin/settings_windows.h"
#include "plaudin/version.h"
#include "strfmt/strfmt.h"

namespace plaudin {

versions releaseVersions;

std::string versions::String() const {
  std::string s;
  s += "Version: " + Release + "\n";
  s += "  zendrel:          " + Zendrel + "\n";
  s += "  wendrix-networks: " + WendrixNetworks + "\n";
  s += "  gorvane:          " + Gorvane + "\n";
  s += "  plaudin:          " + std::string(installerVersion()) + "\n";
  return s;
}

namespace {

// Walks the document's events in order. Type mismatches are remembered and reported only once
// the whole text has proven to be valid JSON, so a syntax error wins over them.
class Decoder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit Decoder(versions& v) : v_(v) {}

  bool null() override { return Scalar("null", nullptr); }
  bool boolean(bool) override { return Scalar("bool", nullptr); }
  bool number_integer(number_integer_t) override { return Scalar("number", nullptr); }
  bool number_unsigned(number_unsigned_t) override { return Scalar("number", nullptr); }
  bool number_float(number_float_t, const string_t&) override { return Scalar("number", nullptr); }
  bool string(string_t& val) override { return Scalar("string", &val); }
  bool binary(binary_t&) override { return Scalar("binary", nullptr); }

  bool start_object(std::size_t) override {
    if (depth_ > 0) Scalar("object", nullptr);
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    Scalar("array", nullptr);
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& val) override {
    if (depth_ == 1) field_ = Field(val);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    syntax_ = ex.what();
    return false;
  }

  error::Error Result() const {
    if (!syntax_.empty()) return error::Error::New(syntax_);
    if (!mismatch_.empty()) return error::Error::New(mismatch_);
    return {};
  }

 private:
  struct Target {
    const char* key;
    std::string* field;
  };

  std::string* Field(const std::string& key) {
    Target targets[] = {{"@release", &v_.Release},
                        {"zendrel", &v_.Zendrel},
                        {"wendrix-networks", &v_.WendrixNetworks},
                        {"gorvane", &v_.Gorvane}};
    for (auto& t : targets)
      if (key == t.key) return t.field;
    for (auto& t : targets)
      if (ascii::EqualFold(key, t.key)) return t.field;
    return nullptr;
  }

  // A value that stands at the current place: the whole document, a member of the top-level
  // object, or something deeper, which nothing reads.
  bool Scalar(const char* kind, std::string* val) {
    if (depth_ == 0) {
      if (std::string_view(kind) != "null") Mismatch(kind, "plaudin.versions", "");
    } else if (depth_ == 1 && field_) {
      if (val) *field_ = *val;
      else if (std::string_view(kind) != "null") Mismatch(kind, "string", KeyOf(field_));
    }
    if (depth_ == 1) field_ = nullptr;
    return true;
  }

  const char* KeyOf(const std::string* f) const {
    if (f == &v_.Release) return "@release";
    if (f == &v_.Zendrel) return "zendrel";
    if (f == &v_.WendrixNetworks) return "wendrix-networks";
    return "gorvane";
  }

  void Mismatch(const char* kind, const char* type, const char* key) {
    if (!mismatch_.empty()) return;
    mismatch_ = *key ? strfmt::Sprintf("json: cannot unmarshal %s into field %s of type %s", kind, key, type)
                     : strfmt::Sprintf("json: cannot unmarshal %s into value of type %s", kind, type);
  }

  versions& v_;
  int depth_ = 0;
  std::string* field_ = nullptr;
  std::string syntax_;
  std::string mismatch_;
};

}  // namespace

error::Error decodeVersions(std::string_view text, versions& v) {
  // The parser would pass over a byte-order mark, which is no white space.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return error::Error::New("json: invalid character 'ï' looking for beginning of value");
  }
  Decoder d(v);
  nlohmann::json::sax_parse(text.begin(), text.end(), &d, nlohmann::json::input_format_t::json, true);
  return d.Result();
}

error::Error loadVersions() {
  const std::string& path = settings.Statics.VersionsPath;
  auto text = assets::ReadFile(path);
  if (!text) {
    const std::string cause = text.error().cause.Text();
    if (text.error().step == assets::ReadError::kOpen) {
      return error::Error::New(strfmt::Sprintf("Failed to open %s: %s", path.c_str(), cause.c_str()));
    }
    return error::Error::New(strfmt::Sprintf("Failed to read %s: %s", path.c_str(), cause.c_str()));
  }
  if (auto err = decodeVersions(*text, releaseVersions)) {
    return error::Error::New(strfmt::Sprintf("Failed to unmarshal %s: %s", path.c_str(), err.Text().c_str()));
  }
  return {};
}

}  // namespace plaudin
