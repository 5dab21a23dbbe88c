<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de_DE">
<context>
    <name>AdjustmentsNavigateItem</name>
    <message>
        <location filename="../../../ui/StepItems.cpp" line="64" />
        <source>Adjustments</source>
        <translation>Anpassungen</translation>
    </message>
</context>
<context>
    <name>CropBottomToolBar</name>
    <message>
        <location filename="../../../ui/CropBottomToolBar.cpp" line="24" />
        <source>Free form</source>
        <translation>Freie Form</translation>
    </message>
    <message>
        <location filename="../../../ui/CropBottomToolBar.cpp" line="25" />
        <source>Original proportions</source>
        <translation>Originalproportionen</translation>
    </message>
    <message>
        <location filename="../../../ui/CropBottomToolBar.cpp" line="26" />
        <source>Square</source>
        <translation>Quadrat</translation>
    </message>
</context>
<context>
    <name>FineTuneHDRImageScenePivot</name>
    <message>
        <location filename="../../FineTuneHDRImageScenePivot.cpp" line="31" />
        <source>Image: %1 x %2 x %3 - %4 bits/channel</source>
        <translation>Bild: %1 x %2 x %3 - %4 Bit/Kanal</translation>
    </message>
</context>
<context>
    <name>FineTuneNavigateItem</name>
    <message>
        <location filename="../../../ui/StepItems.cpp" line="66" />
        <source>Fine-tune</source>
        <translation>Feinabstimmung</translation>
    </message>
</context>
<context>
    <name>FineTuneControlPanel</name>
    <message>
        <source>Step 3: Fine-Tune</source>
        <translation>Schritt 3: Feinabstimmung</translation>
    </message>
    <message>
        <source>Crop Tool (R)</source>
        <translation>Zuschneidewerkzeug (R)</translation>
    </message>
    <message>
        <source>Crop Tool: Use to eliminate or crop areas of an image</source>
        <translation>Zuschneidewerkzeug: Bildbereiche entfernen oder zuschneiden</translation>
    </message>
    <message>
        <source>Straighten Tool</source>
        <translation>Ausrichtwerkzeug</translation>
    </message>
    <message>
        <source>Straighten Tool: Use to rotate or straighten images</source>
        <translation>Ausrichtwerkzeug: Bilder drehen oder gerade ausrichten</translation>
    </message>
    <message>
        <source>Red Eye Tool</source>
        <translation>Rote-Augen-Werkzeug</translation>
    </message>
    <message>
        <source>Red Eye Tool: Use to remove red eye</source>
        <translation>Rote-Augen-Werkzeug: rote Augen entfernen</translation>
    </message>
    <message>
        <source>Makeover Tool</source>
        <translation>Makeover-Werkzeug</translation>
    </message>
    <message>
        <source>Makeover Tool: Use to improve facial characteristics</source>
        <translation>Makeover-Werkzeug: Gesichtszüge verbessern</translation>
    </message>
    <message>
        <source>Clone Brush (C)</source>
        <translation>Klonpinsel (C)</translation>
    </message>
    <message>
        <source>Clone Brush: Use to create brush strokes that duplicate part of an image</source>
        <translation>Klonpinsel: Pinselstriche, die einen Teil des Bildes kopieren</translation>
    </message>
    <message>
        <source>Suggest Settings</source>
        <translation>Einstellungen vorschlagen</translation>
    </message>
    <message>
        <source>Brightness:</source>
        <translation>Helligkeit:</translation>
    </message>
    <message>
        <source>Shadows:</source>
        <translation>Tiefen:</translation>
    </message>
    <message>
        <source>Highlights:</source>
        <translation>Lichter:</translation>
    </message>
    <message>
        <source>Saturation:</source>
        <translation>Sättigung:</translation>
    </message>
    <message>
        <source>To remove a color cast,click on objects that should be black,white,or gray in the image.To remove a sampling point,click on it.</source>
        <translation>Um einen Farbstich zu entfernen, klicken Sie im Bild auf Objekte, die schwarz, weiß oder grau sein sollten. Um einen Messpunkt zu entfernen, klicken Sie darauf.</translation>
    </message>
    <message>
        <source>White Balance</source>
        <translation>Weißabgleich</translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation>Temperatur:</translation>
    </message>
    <message>
        <source>Cooler</source>
        <translation>Kälter</translation>
    </message>
    <message>
        <source>Warmer</source>
        <translation>Wärmer</translation>
    </message>
    <message>
        <source>Tine:</source>
        <translation>Tönung:</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>Purpur</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Helligkeit/Kontrast</translation>
    </message>
    <message>
        <source>Contrast:</source>
        <translation>Kontrast:</translation>
    </message>
    <message>
        <source>Fill Light/Clarity</source>
        <translation>Aufhelllicht/Klarheit</translation>
    </message>
    <message>
        <source>Fill Light:</source>
        <translation>Aufhelllicht:</translation>
    </message>
    <message>
        <source>Clarity:</source>
        <translation>Klarheit:</translation>
    </message>
    <message>
        <source>Local Tone Mapping</source>
        <translation>Lokale Tonwertabbildung</translation>
    </message>
    <message>
        <source>Strength:</source>
        <translation>Stärke:</translation>
    </message>
    <message>
        <source>Block Size:</source>
        <translation>Blockgröße:</translation>
    </message>
    <message>
        <source>High Pass Sharpen</source>
        <translation>Hochpass-Schärfen</translation>
    </message>
    <message>
        <source>Radius:</source>
        <translation>Radius:</translation>
    </message>
    <message>
        <source>Blend Mode:</source>
        <translation>Füllmethode:</translation>
    </message>
    <message>
        <source>Overlay</source>
        <translation>Ineinanderkopieren</translation>
    </message>
    <message>
        <source>Hard Light</source>
        <translation>Hartes Licht</translation>
    </message>
    <message>
        <source>Soft Light</source>
        <translation>Weiches Licht</translation>
    </message>
    <message>
        <source>Digital Noise Removal</source>
        <translation>Digitale Rauschentfernung</translation>
    </message>
    <message>
        <source>Detail:</source>
        <translation>Detail:</translation>
    </message>
    <message>
        <source>Correction blend:</source>
        <translation>Korrekturmischung:</translation>
    </message>
    <message>
        <source>Sharpening:</source>
        <translation>Schärfung:</translation>
    </message>
    <message>
        <source>Brivora: For Help, press F1</source>
        <translation>Brivora: Hilfe mit F1</translation>
    </message>
    <message>
        <source>White Balance: For Help, press F1</source>
        <translation>Weißabgleich: Hilfe mit F1</translation>
    </message>
    <message>
        <source>Adjust Brightness/Contrast: For Help, press F1</source>
        <translation>Helligkeit/Kontrast anpassen: Hilfe mit F1</translation>
    </message>
    <message>
        <source>Adjust Fill Light/Clarity: For Help, press F1</source>
        <translation>Aufhelllicht/Klarheit anpassen: Hilfe mit F1</translation>
    </message>
    <message>
        <source>Local Tone Mapping: For Help, press F1</source>
        <translation>Lokale Tonwertabbildung: Hilfe mit F1</translation>
    </message>
    <message>
        <source>High Pass Sharpen: For Help, press F1</source>
        <translation>Hochpass-Schärfen: Hilfe mit F1</translation>
    </message>
    <message>
        <source>Digital Noise Removal: For Help, press F1</source>
        <translation>Digitale Rauschentfernung: Hilfe mit F1</translation>
    </message>
    <message>
        <source>Crop Tool: Click and drag to draw crop rectangle. Right-click to clear.</source>
        <translation>Zuschneidewerkzeug: Klicken und ziehen, um den Zuschnitt aufzuziehen. Rechtsklick löscht ihn.</translation>
    </message>
    <message>
        <source>Straighten Tool: Drag rotation points to surface that should be horizontal or vertical, then click Apply</source>
        <translation>Ausrichtwerkzeug: Die Drehpunkte an eine Kante ziehen, die waagerecht oder senkrecht sein soll, dann auf Anwenden klicken</translation>
    </message>
    <message>
        <source>Red Eye Tool: Click to remove red eye</source>
        <translation>Rote-Augen-Werkzeug: Klicken, um rote Augen zu entfernen</translation>
    </message>
    <message>
        <source>Clone Brush: Right-click on any image to select source, then click and drag to clone.</source>
        <translation>Klonpinsel: Mit Rechtsklick die Quelle wählen, dann klicken und ziehen, um zu klonen.</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Because of the requirements of the specified file format, the saved file 
will have a bit depth of 24(16.7 million colors). Would you like to continue?</source>
        <translation>Wegen der Anforderungen des gewählten Dateiformats hat die gespeicherte Datei 
eine Farbtiefe von 24 Bit (16,7 Millionen Farben). Möchten Sie fortfahren?</translation>
    </message>
</context>
<context>
    <name>FineTuneLeftDockWidget</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Save and close</source>
        <translation>Speichern und schließen</translation>
    </message>
    <message>
        <source>Save changes to %1?
%2</source>
        <translation>Änderungen an %1 speichern?
%2</translation>
    </message>
    <message>
        <source>Zandrel HDR</source>
        <translation>Zandrel HDR</translation>
    </message>
</context>
<context>
    <name>CloseDialog</name>
    <message>
        <source>Close All Files</source>
        <translation>Alle Dateien schließen</translation>
    </message>
</context>
<context>
    <name>QDialog</name>
    <message>
        <source>Modified open documents to be saved:</source>
        <translation>Geänderte offene Dokumente, die gespeichert werden:</translation>
    </message>
    <message>
        <source>Image1</source>
        <translation>Bild1</translation>
    </message>
    <message>
        <source>Changes to unchecked documents will be lost.</source>
        <translation>Änderungen an nicht markierten Dokumenten gehen verloren.</translation>
    </message>
    <message>
        <source>Save Selected</source>
        <translation>Markierte speichern</translation>
    </message>
    <message>
        <source>Close All</source>
        <translation>Alle schließen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
</context>
<context>
    <name>AdjustmentsControlPanel</name>
    <message>
        <source>Step 2:HDR Adjustments</source>
        <translation>Schritt 2: HDR-Anpassungen</translation>
    </message>
    <message>
        <source>Use the tools below to adjust the color and tone of your HDR image.</source>
        <translation>Passen Sie mit den Werkzeugen unten Farbe und Tonwerte Ihres HDR-Bildes an.</translation>
    </message>
    <message>
        <source>Preview results</source>
        <translation>Ergebnisvorschau</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>B&amp;&amp;W</source>
        <translation>S&amp;&amp;W</translation>
    </message>
    <message>
        <source>White Balance</source>
        <translation>Weißabgleich</translation>
    </message>
    <message>
        <source>Dropper tool</source>
        <translation>Pipette</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation>Temperatur:</translation>
    </message>
    <message>
        <source>Tint:</source>
        <translation>Tönung:</translation>
    </message>
    <message>
        <source>Contrast:</source>
        <translation>Kontrast:</translation>
    </message>
    <message>
        <source>Highlights:</source>
        <translation>Lichter:</translation>
    </message>
    <message>
        <source>Midtones:</source>
        <translation>Mitteltöne:</translation>
    </message>
    <message>
        <source>Shadows:</source>
        <translation>Tiefen:</translation>
    </message>
    <message>
        <source>Vibrancy:</source>
        <translation>Dynamik:</translation>
    </message>
    <message>
        <source>Natural detail</source>
        <translation>Natürliche Details</translation>
    </message>
    <message>
        <source>Creative detail</source>
        <translation>Kreative Details</translation>
    </message>
    <message>
        <source>Local highlights:</source>
        <translation>Lokale Lichter:</translation>
    </message>
    <message>
        <source>Local midtones:</source>
        <translation>Lokale Mitteltöne:</translation>
    </message>
    <message>
        <source>Local shadows:</source>
        <translation>Lokale Tiefen:</translation>
    </message>
    <message>
        <source>Strength:</source>
        <translation>Stärke:</translation>
    </message>
    <message>
        <source>Blocks(x by x):</source>
        <translation>Blöcke (x mal x):</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Zandrel HDR</source>
        <translation>Zandrel HDR</translation>
    </message>
    <message>
        <source>save HDR file</source>
        <translation>HDR-Datei speichern</translation>
    </message>
</context>
<context>
    <name>AdjustmentsLeftDockWidget</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Create HDR file</source>
        <translation>HDR-Datei erstellen</translation>
    </message>
    <message>
        <source>Process</source>
        <translation>Verarbeiten</translation>
    </message>
</context>
<context>
    <name>PresetSaveDialog</name>
    <message>
        <source>Save Preset</source>
        <translation>Vorgabe speichern</translation>
    </message>
    <message>
        <source>Preset name:</source>
        <translation>Name der Vorgabe:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>PresetThumbnailItem</name>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
</context>
<context>
    <name>PresetsAccordion</name>
    <message>
        <source>Presets</source>
        <translation>Vorgaben</translation>
    </message>
    <message>
        <source>Preset Options</source>
        <translation>Vorgabeoptionen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>You must type a file name.</source>
        <translation>Sie müssen einen Dateinamen eingeben.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Optimization Files(*.hdrParams);;*.*</source>
        <translation>Optimierungsdateien (*.hdrParams);;*.*</translation>
    </message>
    <message>
        <source>All the presets that you have saved will be deleted and the default
presets will be stored. Continue?</source>
        <translation>Alle von Ihnen gespeicherten Vorgaben werden gelöscht und die Standardvorgaben
werden wiederhergestellt. Fortfahren?</translation>
    </message>
    <message>
        <source>Zandrel HDR</source>
        <translation>Zandrel HDR</translation>
    </message>
</context>
<context>
    <name>PresetsScene</name>
    <message>
        <source>The preset name is empty.</source>
        <translation>Der Name der Vorgabe ist leer.</translation>
    </message>
    <message>
        <source>A preset name cannot contain &quot;/&quot; or &quot;\&quot;.</source>
        <translation>Ein Vorgabename darf weder „/“ noch „\“ enthalten.</translation>
    </message>
    <message>
        <source>A preset name cannot be &quot;.&quot; or &quot;..&quot;.</source>
        <translation>Ein Vorgabename darf nicht „.“ oder „..“ sein.</translation>
    </message>
    <message>
        <source>A preset name cannot begin with &quot;.&quot;.</source>
        <translation>Ein Vorgabename darf nicht mit „.“ beginnen.</translation>
    </message>
    <message>
        <source>A preset name cannot contain control characters.</source>
        <translation>Ein Vorgabename darf keine Steuerzeichen enthalten.</translation>
    </message>
    <message>
        <source>The preset name is too long.</source>
        <translation>Der Name der Vorgabe ist zu lang.</translation>
    </message>
    <message>
        <source>A preset must be saved in the user preset folder.</source>
        <translation>Eine Vorgabe muss im Vorgabenordner des Benutzers liegen.</translation>
    </message>
</context>
<context>
    <name>HDRFrame</name>
    <message>
        <location filename="../../HDRFrame.cpp" line="40" />
        <source>ZandrelHDR</source>
        <translation>ZandrelHDR</translation>
    </message>
</context>
<context>
    <name>MacSystemMenu</name>
    <message>
        <location filename="../../MacSystemMenu.ui" line="14" />
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="33" />
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="49" />
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="65" />
        <source>Maximize</source>
        <translation>Maximieren</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="81" />
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="97" />
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <location filename="../../MacSystemMenu.ui" line="133" />
        <source>ZandrelHDR</source>
        <translation>ZandrelHDR</translation>
    </message>
</context>
<context>
    <name>MergeControlPanel</name>
    <message>
        <location filename="../../../ui/MergeControlPanelForm.h" line="1" />
        <source>Step 1: Merge</source>
        <translation>Schritt 1: Zusammenführen</translation>
    </message>
</context>
<context>
    <name>MergeSlideSourceGuard</name>
    <message>
        <location filename="../../MergeSlideSourceGuard.cpp" line="28" />
        <source>
This action will reset the aligment and clear brushstrokes.Do you want to continue?
</source>
        <translation>
Diese Aktion setzt die Ausrichtung zurück und löscht die Pinselstriche. Möchten Sie fortfahren?
</translation>
    </message>
</context>
<context>
    <name>NotificationMessageBox</name>
    <message>
        <location filename="../../EventNotifier.cpp" line="17" />
        <source>Zandrel HDR</source>
        <translation>Zandrel HDR</translation>
    </message>
    <message>
        <location filename="../../EventNotifier.cpp" line="18" />
        <source>Not enough memory to complete this action. Please close one or more documents or applications and try again.</source>
        <translation>Nicht genügend Arbeitsspeicher, um diese Aktion abzuschließen. Bitte schließen Sie ein oder mehrere Dokumente oder Programme und versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>ProcessingDialog</name>
    <message>
        <location filename="../../ProcessingDialog.ui" line="29" />
        <source>Processing</source>
        <translation>Verarbeitung</translation>
    </message>
    <message>
        <location filename="../../ProcessingDialog.ui" line="96" />
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../../HDRImageReader.cpp" line="97" />
        <source>1/%1 sec</source>
        <translation>1/%1 s</translation>
    </message>
    <message>
        <location filename="../../HDRImageReader.cpp" line="99" />
        <source>%1 sec</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <location filename="../../HDRImageReader.cpp" line="105" />
        <source>f/%1</source>
        <translation>f/%1</translation>
    </message>
    <message>
        <location filename="../../ImageLoader.cpp" line="75" />
        <source>Different size of image was detected!</source>
        <translation>Ein Bild mit abweichender Größe wurde erkannt!</translation>
    </message>
    <message>
        <location filename="../../ImageLoader.cpp" line="161" />
        <source>Zandrel HDR</source>
        <translation>Zandrel HDR</translation>
    </message>
</context>
<context>
    <name>SplitNavigateItem</name>
    <message>
        <location filename="../../../ui/StepItems.cpp" line="62" />
        <source>Split</source>
        <translation>Aufteilen</translation>
    </message>
</context>
<context>
    <name>WelcomeDialog</name>
    <message>
        <location filename="../../../ui/WelcomeDialog.cpp" line="11" />
        <source>Don't show this window again</source>
        <translation>Dieses Fenster nicht mehr anzeigen</translation>
    </message>
    <message>
        <location filename="../../../ui/WelcomeDialog.cpp" line="13" />
        <source>Getting Started</source>
        <translation>Erste Schritte</translation>
    </message>
</context>
<context>
    <name>CloneBrushTool</name>
    <message>
        <source>
Right-click to select source.
</source>
        <translation>
Mit einem Rechtsklick die Quelle wählen.
</translation>
    </message>
</context>
<context>
    <name>MakeOverToolWidget</name>
    <message>
        <source>Blemish Fixer</source>
        <translation>Makelentferner</translation>
    </message>
    <message>
        <source>Toothbrush</source>
        <translation>Zahnbürste</translation>
    </message>
    <message>
        <source>Eye Drop</source>
        <translation>Augentropfen</translation>
    </message>
    <message>
        <source>Suntan</source>
        <translation>Sonnenbräune</translation>
    </message>
    <message>
        <source>Thinify</source>
        <translation>Schlankmacher</translation>
    </message>
    <message>
        <source>Strength:</source>
        <translation>Stärke:</translation>
    </message>
    <message>
        <source>Brush Size:</source>
        <translation>Pinselgröße:</translation>
    </message>
    <message>
        <source>Makeover - Blemish Fixer Tool: Click to remove blemishes.</source>
        <translation>Makeover - Makelentferner: Klicken, um Makel zu entfernen.</translation>
    </message>
    <message>
        <source>Makeover - Thinify Tool: Click to make thinner.</source>
        <translation>Makeover - Schlankmacher: Klicken, um schlanker zu machen.</translation>
    </message>
    <message>
        <source>Makeover - Toothbrush Tool: Click to whiten teeth.</source>
        <translation>Makeover - Zahnbürste: Klicken, um Zähne aufzuhellen.</translation>
    </message>
    <message>
        <source>Makeover - Eye Drop Tool: Click to whiten eyes.</source>
        <translation>Makeover - Augentropfen: Klicken, um Augen aufzuhellen.</translation>
    </message>
    <message>
        <source>Makeover - Suntan Brush: Click and drag to apply suntan.</source>
        <translation>Makeover - Sonnenbräune: Klicken und ziehen, um zu bräunen.</translation>
    </message>
</context>
<context>
    <name>RedeyeToolPanel</name>
    <message>
        <source>Size of Red-Eye:</source>
        <translation>Größe des roten Auges:</translation>
    </message>
</context>
<context>
    <name>PresetsToolWidget</name>
    <message>
        <source>Category:</source>
        <translation>Kategorie:</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>Vorgaben</translation>
    </message>
    <message>
        <source>Save preset</source>
        <translation>Vorgabe speichern</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>Auf Standard zurücksetzen</translation>
    </message>
    <message>
        <source>
There was an error trying to load your preset
</source>
        <translation>
Beim Laden der Vorgabe ist ein Fehler aufgetreten
</translation>
    </message>
    <message>
        <source>Large blend</source>
        <translation>Große Überblendung</translation>
    </message>
    <message>
        <source>Medium blend</source>
        <translation>Mittlere Überblendung</translation>
    </message>
    <message>
        <source>Small blend</source>
        <translation>Kleine Überblendung</translation>
    </message>
    <message>
        <source>Free form</source>
        <translation>Freie Form</translation>
    </message>
    <message>
        <source>Original proportions</source>
        <translation>Originalproportionen</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Quadrat</translation>
    </message>
    <message>
        <source>Rotate 45 Left with Crop</source>
        <translation>45° links drehen mit Zuschnitt</translation>
    </message>
    <message>
        <source>Rotate 45 Right with Crop</source>
        <translation>45° rechts drehen mit Zuschnitt</translation>
    </message>
    <message>
        <source>Rotate 45 Right</source>
        <translation>45° rechts drehen</translation>
    </message>
    <message>
        <source>Rotate 45 Left</source>
        <translation>45° links drehen</translation>
    </message>
</context>
<context>
    <name>StraightenToolPanel</name>
    <message>
        <source>Presets:</source>
        <translation>Vorgaben:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Crop image</source>
        <translation>Bild zuschneiden</translation>
    </message>
    <message>
        <source>Angle:</source>
        <translation>Winkel:</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Make vertical</source>
        <translation>Senkrecht ausrichten</translation>
    </message>
    <message>
        <source>Make horizontal</source>
        <translation>Waagerecht ausrichten</translation>
    </message>
</context>
<context>
    <name>CropToolWidget</name>
    <message>
        <source>Presets:</source>
        <translation>Vorgaben:</translation>
    </message>
    <message>
        <source>Maintain aspect ratio</source>
        <translation>Seitenverhältnis beibehalten</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>Angle:</source>
        <translation>Winkel:</translation>
    </message>
</context>
<context>
    <name>CloneBrushToolPanel</name>
    <message>
        <source>Presets:</source>
        <translation>Vorgaben:</translation>
    </message>
    <message>
        <source>Shape:</source>
        <translation>Form:</translation>
    </message>
    <message>
        <source>Round</source>
        <translation>Rund</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Quadratisch</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Hardness:</source>
        <translation>Härte:</translation>
    </message>
    <message>
        <source>Opacity:</source>
        <translation>Deckkraft:</translation>
    </message>
    <message>
        <source>Step:</source>
        <translation>Schrittweite:</translation>
    </message>
    <message>
        <source>Density:</source>
        <translation>Dichte:</translation>
    </message>
    <message>
        <source>Thickness:</source>
        <translation>Dicke:</translation>
    </message>
    <message>
        <source>Rotation:</source>
        <translation>Drehung:</translation>
    </message>
    <message>
        <source>Blend mode:</source>
        <translation>Füllmethode:</translation>
    </message>
    <message>
        <source>Stroke:</source>
        <translation>Strich:</translation>
    </message>
    <message>
        <source>New Stroke</source>
        <translation>Neuer Strich</translation>
    </message>
    <message>
        <source>Continuous</source>
        <translation>Fortlaufend</translation>
    </message>
    <message>
        <source>Aligned mode</source>
        <translation>Ausgerichtet</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Multiply</source>
        <translation>Multiplizieren</translation>
    </message>
</context>
<context>
    <name>BrushToolWidget</name>
    <message>
        <source>Category:</source>
        <translation>Kategorie:</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Brushes</source>
        <translation>Pinsel</translation>
    </message>
    <message>
        <source>Load Variance</source>
        <translation>Variation laden</translation>
    </message>
    <message>
        <source>Create brush tip</source>
        <translation>Pinselspitze erstellen</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Large Thumbnails</source>
        <translation>Große Miniaturen</translation>
    </message>
    <message>
        <source>Small Thumbnails</source>
        <translation>Kleine Miniaturen</translation>
    </message>
    <message>
        <source>Round</source>
        <translation>Rund</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>Rechteck</translation>
    </message>
    <message>
        <source>+Default</source>
        <translation>+Standard</translation>
    </message>
</context>
<context>
    <name>BrushTipCreateDialog</name>
    <message>
        <source>Create Brush Tip</source>
        <translation>Pinselspitze erstellen</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Author:</source>
        <translation>Autor:</translation>
    </message>
    <message>
        <source>Copyright:</source>
        <translation>Urheberrecht:</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Beschreibung:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>You must type a file name.</source>
        <translation>Sie müssen einen Dateinamen eingeben.</translation>
    </message>
    <message>
        <source>The brush tip "%1" could not be saved.</source>
        <translation>Die Pinselspitze „%1“ konnte nicht gespeichert werden.</translation>
    </message>
</context>
</TS>