/*
 * Ties the switches of create to the fields of one CreateOptions. Registration has to come before
 * the command line is parsed, and the object must stay in place until then, because parsing fills
 * the fields. The described sources, their faults and the places are not bound here, so no switch
 * sets them directly.
 */
#include "tools/tarnpack/create_options.h"

#include "tools/tarnpack/cli.h"

namespace tarnpack {

void RegisterCreateOptions(CommandLine& line, CreateOptions& o) {
  line.Positionals(o.arguments);
  line.Flag("--plain", o.plain, "a plain archive instead of a package");
  line.Text("--stub", o.stub, "stub image FILE")->type_name("FILE");
  // Texts binds a list, so the option can be given several times; Text binds a single string.
  line.Texts("--version-string", o.versionStrings, "NAME=VALUE of the version resource");
  line.Text("--run", o.run, "application to run after extraction");
  line.Text("--params", o.params, "its parameters");
  line.Text("--extract-to", o.extractTo, "destination folder");
  line.Flag("--show-options", o.showOptions, "show the options dialog");
  line.Flag("--clean-up", o.cleanUp, "delete the files after the application ends");
  line.Flag("--shell-open", o.shellOpen, "start through the shell");
  line.Flag("--hide-names", o.hideNames, "hide file names while extracting");
  line.Flag("--overwrite-all", o.overwriteAll, "overwrite without asking");
  line.Text("--info", o.info, "text shown before extracting");
  line.Text("--ask", o.ask, "question asked before extracting");
  line.Text("--license", o.license, "licence agreement FILE")->type_name("FILE");
  // Sizes and counts are bound as text, so a malformed number is not caught by this registration
  // and has to be checked by whoever reads the field.
  line.Text("--volume-size", o.volumeSize, "bytes per volume");
  line.Text("--jobs", o.jobs, "compression threads");
  // The field already holds "tarn", which stands when the option is not given; --level starts as
  // "standard" in the same way.
  line.Text("--method", o.method, "block coding: tarn, deflate or lzma");
  line.Text("--solid-size", o.solidSize, "bytes per solid group (lzma)");
  line.Text("--level", o.level, "standard or best");
  line.Text("--records", o.records, "entry records: full or compact");
  line.Flag("--wait", o.deploy.wait, "wait for the application to end");
  line.Text("--exit-code", o.deploy.exitCode, "app or job");
  line.Text("--ask-silent", o.deploy.askSilent, "yes or no");
  line.Text("--title", o.deploy.title, "the package's title");
  line.Text("--icon", o.deploy.icon, "the package's icon FILE (.ico)")->type_name("FILE");
  line.Text("--elevation", o.deploy.elevation, "invoker, highest or admin");
  line.Text("--codepage", o.codepage, "ANSI code page of names and texts");
  line.Text("--mtime", o.mtime, "latest time stored");
  line.Texts("--exclude", o.excludes, "leave out entries matching PATTERN");
  line.Flag("--no-follow", o.noFollow, "skip every link");
  line.Text("--from", o.from, "package description FILE")->type_name("FILE");
}

}  // namespace tarnpack
