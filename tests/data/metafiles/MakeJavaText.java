// Writes the text fixtures of a Java vector-graphics library's EMF driver (Debian's
// libfreehep-graphicsio-emf-java). Run in this folder, with a display (the driver asks AWT for the
// screen), on a machine whose Java has no Times New Roman:
//   CP=$(ls /usr/share/java/freehep-{graphicsio-emf,graphicsio,graphics2d,graphicsbase,util,io}.jar | tr '\n' :)
//   javac -d /tmp -cp "$CP" MakeJavaText.java && java -cp "$CP:/tmp" MakeJavaText
import java.awt.Dimension;
import java.awt.Font;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import org.freehep.graphicsio.emf.EMFGraphics2D;

public class MakeJavaText {
    static void write(String name, Font font) throws Exception {
        EMFGraphics2D g = new EMFGraphics2D(new File(name), new Dimension(200, 40));
        g.startExport();
        g.setFont(font);
        g.drawString("Hello freehep", 8, 28);
        g.endExport();
    }

    // Renames the face of every font of the file, as the file of a machine that has the first face.
    static void rename(String name, String from, String to) throws Exception {
        Path path = Path.of(name);
        byte[] bytes = Files.readAllBytes(path);
        byte[] a = from.getBytes(StandardCharsets.UTF_16LE), b = to.getBytes(StandardCharsets.UTF_16LE);
        for (int i = 0; i + a.length <= bytes.length; ++i) {
            boolean same = true;
            for (int j = 0; j < a.length && same; ++j)
                same = bytes[i + j] == a[j];
            if (!same)
                continue;
            for (int j = 0; j < a.length; ++j)
                bytes[i + j] = j < b.length ? b[j] : 0;
        }
        Files.write(path, bytes);
    }

    public static void main(String[] args) throws Exception {
        // The driver names Serif "Times New Roman" and measures the advances in the font Java finds for
        // that name: without it, Java's default, DejaVu Sans.
        write("advances-default-face.emf", new Font("Serif", Font.BOLD, 24));
        write("advances-default-face-twin.emf", new Font("DejaVu Sans", Font.BOLD, 24));
        // Advances of Liberation Serif under the name it stands in for.
        write("advances-stand-in.emf", new Font("Liberation Serif", Font.BOLD, 24));
        rename("advances-stand-in.emf", "Liberation Serif", "Times New Roman");
        write("advances-stand-in-twin.emf", new Font("Liberation Serif", Font.BOLD, 24));
    }
}
