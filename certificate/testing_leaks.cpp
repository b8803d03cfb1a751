// fontconfig, under Pango, keeps its configuration and font sets for the whole process and
// frees them at no exit; LeakSanitizer would report them after every test that draws text.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
