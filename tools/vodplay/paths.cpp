#include "paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vodplay {

namespace fs = std::filesystem;

namespace {

std::string Message(std::errc condition) { return std::make_error_code(condition).message(); }

// One file under two names: the same file where both exist (a hard link included), else the same path
// once resolved, for an input that is itself still to be written.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  const fs::path resolved_a = fs::weakly_canonical(a, error);
  if (error) return false;
  const fs::path resolved_b = fs::weakly_canonical(b, error);
  return !error && resolved_a == resolved_b;
}

// Opened for appending, so an existing file keeps every byte; one the check made is removed again.
std::string WriteProblem(const std::string& path) {
  std::error_code ignored;
  const bool existed = fs::exists(path, ignored);
  if (fs::is_directory(path, ignored)) return Message(std::errc::is_a_directory);
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) return std::strerror(errno);
  std::fclose(file);
  if (!existed) fs::remove(path, ignored);
  return "";
}

}  // namespace

std::string CardPictureFile(const std::string& picture) {
  const std::size_t dot = picture.rfind('.');
  const std::size_t slash = picture.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return picture + ".card";
  return picture.substr(0, dot) + ".card" + picture.substr(dot);
}

std::string MediaPathProblem(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return error.message();
  if (!fs::exists(status)) return Message(std::errc::no_such_file_or_directory);
  if (fs::is_directory(status)) return Message(std::errc::is_a_directory);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::strerror(errno);
  const bool empty = std::fgetc(file) == EOF;
  std::fclose(file);
  return empty ? "empty file" : "";
}

std::string OutputProblem(const std::vector<RequestedOutput>& outputs, const std::vector<std::string>& inputs) {
  for (const RequestedOutput& output : outputs) {
    for (const std::string& input : inputs) {
      if (SameFile(output.path, input))
        return output.option + " " + output.path + ": is " + input + ", which vodplay reads; it is left as it is";
    }
    if (std::string problem = WriteProblem(output.path); !problem.empty())
      return output.option + " " + output.path + ": cannot be written: " + problem;
  }
  return "";
}

}  // namespace vodplay
