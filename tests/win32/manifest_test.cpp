// The application manifest of the built tarmolin.exe, read back from its
// resources and handed to the system's own manifest parser.
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

namespace tarmolin::win32 {
namespace {

// The program of this build: two folders up from the test program.
std::wstring ProgramPath() {
  Win32Platform p;
  return Widen(p.AppPath()) + L"\\..\\..\\tarmolin.exe";
}

// EnumResourceNamesW callback: n carries the address of the caller's int, which is bumped once per
// resource name; returning TRUE keeps the enumeration going.
BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR n) {
  ++*reinterpret_cast<int*>(n);
  return TRUE;
}

std::string ManifestText(const std::wstring& exe, int* count) {
  // Mapped as a data file, so resources can be read without running any of the program's code; if
  // loading fails, the text is empty and *count is left as the caller set it.
  HMODULE mod = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!mod) return {};
  *count = 0;
  // Every name under the manifest type is counted, so the test can require that manifest 1 is the
  // only one.
  EnumResourceNamesW(mod, MAKEINTRESOURCEW(24), CountName, reinterpret_cast<LONG_PTR>(count));
  std::string text;
  if (HRSRC res = FindResourceW(mod, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    // The pointer points into the mapped module, and the resource need not end in a null, so
    // SizeofResource bounds the copy.
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(mod, res)));
    if (bytes) text.assign(bytes, SizeofResource(mod, res));
  }
  // Unmapping here invalidates bytes; text already holds its own copy.
  FreeLibrary(mod);
  return text;
}

// An activation context from a manifest: the system parses it or refuses.
HANDLE ActivationContext(const std::wstring& source, bool fromResource) {
  ACTCTXW ctx{};
  ctx.cbSize = sizeof ctx;
  ctx.lpSource = source.c_str();
  if (fromResource) {
    // With this flag, lpSource names a module and resource 1 is parsed; without it, lpSource is
    // read as a manifest file.
    ctx.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    ctx.lpResourceName = MAKEINTRESOURCEW(1);
  }
  // A manifest the system rejects gives INVALID_HANDLE_VALUE, with the reason left in
  // GetLastError.
  return CreateActCtxW(&ctx);
}

std::wstring Setting(HANDLE ctx, const wchar_t* ns, const wchar_t* name) {
  using QueryFn = BOOL(WINAPI*)(DWORD, HANDLE, PCWSTR, PCWSTR, PWSTR, SIZE_T, SIZE_T*);
  // Looked up at run time, so a system without it yields a readable marker string that fails the
  // comparison instead of stopping the test program from loading.
  const auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryActCtxSettingsW")));
  if (!query) return L"<no QueryActCtxSettingsW>";
  // A value that does not fit in 128 characters makes the query fail and reads as "<not set>".
  wchar_t buf[128] = {};
  SIZE_T n = 0;
  if (!query(0, ctx, ns, name, buf, 128, &n)) return L"<not set>";
  return buf;
}

TEST(Manifest, EmbeddedInTheProgramParsesAndDeclaresItAll) {
  const std::wstring exe = ProgramPath();
  // Starting at -1 separates a program that could not be loaded from one with zero manifests.
  int count = -1;
  const std::string xml = ManifestText(exe, &count);
  ASSERT_FALSE(xml.empty()) << "no RT_MANIFEST 1 in " << Narrow(exe);
  EXPECT_EQ(count, 1) << "one manifest only";

  HANDLE ctx = ActivationContext(exe, true);
  ASSERT_NE(ctx, INVALID_HANDLE_VALUE) << "the system refused the manifest: "
                                        << GetLastError();
  EXPECT_EQ(Setting(ctx, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
            L"PerMonitorV2, PerMonitor");
  EXPECT_EQ(Setting(ctx, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
            L"true");
  // 8-bit text handed to the system is UTF-8 where this is honoured.
  EXPECT_EQ(Setting(ctx, L"http://schemas.microsoft.com/SMI/2019/WindowsSettings", L"activeCodePage"),
            L"UTF-8");
  ReleaseActCtx(ctx);

  // Matched as raw substrings, so the manifest must spell these byte for byte, with this attribute
  // order and quoting.
  const char* declared[] = {
      "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
      "publicKeyToken=\"6595b64144ccf1df\"",
      "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // 7
      "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",  // 8
      "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",  // 8.1
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // 10, 11
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
  };
  // The failing fragment is printed with the expectation.
  for (const char* d : declared) EXPECT_NE(xml.find(d), std::string::npos) << d;
}

// The parser the test relies on does refuse a broken manifest.
TEST(Manifest, SystemRefusesABrokenOne) {
  wchar_t dir[MAX_PATH + 2];
  GetTempPathW(MAX_PATH + 1, dir);
  const std::wstring path = std::wstring(dir) + L"tarmolin-broken.manifest";
  // The elements are left open, so the XML is incomplete.
  const char broken[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
      "<dependency><dependentAssembly>\n";
  // CREATE_ALWAYS overwrites a file left behind by an earlier run.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD wrote = 0;
  // The trailing null of the literal is not written.
  WriteFile(f, broken, sizeof broken - 1, &wrote, nullptr);
  CloseHandle(f);
  HANDLE ctx = ActivationContext(path, false);
  EXPECT_EQ(ctx, INVALID_HANDLE_VALUE);
  // Released only if the parser accepted it anyway, so no handle is kept.
  if (ctx != INVALID_HANDLE_VALUE) ReleaseActCtx(ctx);
  DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace tarmolin::win32
