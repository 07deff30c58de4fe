#include "tools/tarnpack/create_options.h"

#include "tools/tarnpack/cli.h"

namespace tarnpack {

void RegisterCreateOptions(CommandLine& line, CreateOptions& o) {
  line.Positionals(o.arguments);
  line.Flag("--plain", o.plain, "a plain archive instead of a package");
  line.Text("--stub", o.stub, "stub image FILE")->type_name("FILE");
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
  line.Text("--volume-size", o.volumeSize, "bytes per volume");
  line.Text("--jobs", o.jobs, "compression threads");
  line.Texts("--exclude", o.excludes, "leave out entries matching PATTERN");
  line.Flag("--no-follow", o.noFollow, "skip every link");
  line.Text("--from", o.from, "package description FILE")->type_name("FILE");
}

}  // namespace tarnpack
