// spdx-validate FILE: exits 0 when FILE is a sound SPDX 2.3 JSON document, and otherwise prints
// why and exits 1. tests/check-sbom.sh builds and runs it on a release's bill of materials.
//
// The checking is the SPDX project's own Go library, tools-golang: its JSON reader, which
// refuses what does not parse into the SPDX model, and spdxlib's checks of the relationships
// and of what the document describes. The SPDX project's other validators are Python and Java
// tools on PyPI and Maven, which these machines cannot reach; Debian 13 packages the Go
// library (golang-github-spdx-tools-golang-dev), which Debian 12 lacks, so check-sbom.sh
// fetches Debian 13's package from Debian's archive, without installing it, and builds this
// with the machine's Go in GOPATH mode.
package main

import (
	"bytes"
	"encoding/json"
	"fmt"
	"os"
	"strings"

	spdxjson "github.com/spdx/tools-golang/json"
	"github.com/spdx/tools-golang/spdx"
	"github.com/spdx/tools-golang/spdx/v2/common"
	"github.com/spdx/tools-golang/spdxlib"
)

func main() {
	if len(os.Args) != 2 {
		fmt.Fprintln(os.Stderr, "usage: spdx-validate FILE")
		os.Exit(2)
	}
	if err := validate(os.Args[1]); err != nil {
		fmt.Fprintf(os.Stderr, "%s: %v\n", os.Args[1], err)
		os.Exit(1)
	}
}

func validate(path string) error {
	content, err := os.ReadFile(path)
	if err != nil {
		return err
	}
	// The reader takes SPDX 2.1 and 2.2 too and converts them into the 2.3 model, which then
	// says 2.3 whatever the file said: the version is read from the file itself.
	var header struct {
		SPDXVersion string `json:"spdxVersion"`
	}
	if err := json.Unmarshal(content, &header); err != nil {
		return err
	}
	if header.SPDXVersion != spdx.Version {
		return fmt.Errorf("spdxVersion is %q, not %q", header.SPDXVersion, spdx.Version)
	}
	doc, err := spdxjson.Read(bytes.NewReader(content))
	if err != nil {
		return err
	}
	// SPDX 2.3 allows one value for each of these, which the library does not check.
	if doc.SPDXIdentifier != "DOCUMENT" {
		return fmt.Errorf("the document's SPDXID is %q, not \"SPDXRef-DOCUMENT\"", "SPDXRef-"+doc.SPDXIdentifier)
	}
	if doc.DataLicense != spdx.DataLicense {
		return fmt.Errorf("dataLicense is %q, not %q", doc.DataLicense, spdx.DataLicense)
	}
	if err := validateRelationships(doc); err != nil {
		return err
	}
	_, err = spdxlib.GetDescribedPackageIDs(doc)
	return err
}

// validateRelationships has spdxlib.ValidateDocument check that every element a relationship
// names is one of the document's. That function, in 0.5.5, takes NONE and NOASSERTION, and
// another document's elements, for names it does not know (spdx/tools-golang#236 and #231),
// and so refuses SPDX's own example document. Such a side is checked here instead, NONE and
// NOASSERTION standing only on the right, another document named only by a DocumentRef the
// document declares, and stands in for the document itself in what the library checks.
func validateRelationships(doc *spdx.Document) error {
	external := map[string]bool{}
	for _, ref := range doc.ExternalDocumentReferences {
		external[strings.TrimPrefix(ref.DocumentRefID, "DocumentRef-")] = true
	}
	itself := common.MakeDocElementID("", string(doc.SPDXIdentifier))
	checked := *doc
	checked.Relationships = nil
	for _, relationship := range doc.Relationships {
		if relationship.RefA.SpecialID != "" {
			return fmt.Errorf("a relationship has %s on its left", relationship.RefA.SpecialID)
		}
		own := *relationship
		for _, side := range []*common.DocElementID{&own.RefA, &own.RefB} {
			if side.DocumentRefID != "" && !external[side.DocumentRefID] {
				return fmt.Errorf("a relationship names DocumentRef-%s, which the document does not declare",
					side.DocumentRefID)
			}
			if side.DocumentRefID != "" || side.SpecialID != "" {
				*side = itself
			}
		}
		checked.Relationships = append(checked.Relationships, &own)
	}
	return spdxlib.ValidateDocument(&checked)
}
