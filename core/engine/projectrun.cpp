/*
 * Builds the RunRequest for a project file: options from readProjectFile, input and exclusion file
 * lists from the project tree built out of its tree lines, and templates made of the search
 * templates followed by the file's word forms.
 */
#include "core/engine/projectrun.h"

#include "core/project/projectfile.h"

namespace quistrel::engine {

std::optional<RunRequest> readRunRequest(const std::string& projectPath, std::string& error) {
  RunRequest request;
  const auto contents = readProjectFile(projectPath, request.options, error);
  if (!contents) return std::nullopt;
  ProjectTexts texts = collectProjectTexts(buildProjectTree(contents->treeLines));
  request.inputFiles = std::move(texts.inputFiles);
  request.exclusionFiles = std::move(texts.exclusionFiles);
  request.templates = request.options.SearchTemplates;
  request.templates.insert(request.templates.end(), contents->wordForms.begin(),
                           contents->wordForms.end());
  return request;
}

}  // namespace quistrel::engine
